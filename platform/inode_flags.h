#pragma once

namespace peltaro {

/// Gives the open file `to` the inode flags of the open file `from` that a
/// file loses when a new one replaces it (chattr's s, u, c, S, d, A, j, t,
/// C, m and x), keeping the others `to` has. A file system without inode
/// flags has none to give. Returns 0, or the errno where `to` cannot be
/// given them (EPERM, EOPNOTSUPP, EINVAL, ENOTTY).
int keepInodeFlags(int from, int to);

}  // namespace peltaro
