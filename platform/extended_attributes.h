#pragma once

#include <string>
#include <vector>

namespace peltaro {

/// One extended attribute of a file: its name with its namespace
/// ("user.host", "system.posix_acl_access" for the access ACL) and its value.
struct ExtendedAttribute {
  std::string name;
  std::string value;

  bool operator==(const ExtendedAttribute&) const = default;
};

/// Reads every extended attribute of the open file `descriptor` that this
/// process may see into `attributes`. A file system without extended
/// attributes has none. Returns 0, or the errno of the call that failed.
int readExtendedAttributes(int descriptor, std::vector<ExtendedAttribute>& attributes);

/// Gives the open file `descriptor` exactly `attributes`: each one set, any
/// other it has (one inherited from its directory's default ACL, say)
/// removed. Returns 0, or the errno of the call that failed (EPERM, EACCES
/// or ENOTSUP where this process may not set one).
int setExtendedAttributes(int descriptor, const std::vector<ExtendedAttribute>& attributes);

}  // namespace peltaro
