/* The floor the update run is measured against: the least a hand-written C
 * program must do for the same durable work. It reads PELTARO.CFG, opens the
 * user file for reading and writing, reads it from record 2 in blocks of
 * whole records (about 1 MiB, or as many records as its one argument says)
 * comparing each real name with the configured one, reads the guest's record
 * again, writes it back reset with pwrite and syncs it, and prints the update
 * run's lines. It checks nothing the bench's files cannot get wrong: no
 * limits, no locks, no signals, no read faults. Exits with 1 when anything
 * fails or no guest is found. */

/* pread, pwrite and fdatasync are POSIX, not ISO C. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum {
  kRecordSize = 1567,
  kRecordsPerBlock = 669,
  kRealNameOffset = 37,
  kRealNameCharacters = 36,
  kPasswordOffset = 74,
  kPasswordCharacters = 20,
  kTimeLeftOffset = 417,
  kCreditsOffset = 1551,
  kSettingsLines = 5,
  kSettingsMost = 4096,
};

static const char kLines[] =
    "\r\n- PELTARO v1.00 -  By Tambrelwicker\r\n"
    "\r\nReading the config file....\r\n"
    "Opening the Users.Dat file....\r\n"
    "Searching for the guest user....\r\n"
    "Updating the guest user's account....\r\n"
    "\r\nAll done!!!!\r\n";

/* The five lines of PELTARO.CFG, each cut at its CR LF, in place. */
static int readSettings(char* text, char* lines[kSettingsLines]) {
  const int fd = open("PELTARO.CFG", O_RDONLY);
  if (fd < 0) return -1;
  const ssize_t got = read(fd, text, kSettingsMost - 1);
  close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  char* at = text;
  for (int line = 0; line < kSettingsLines; ++line) {
    char* end = strstr(at, "\r\n");
    if (end == NULL) return -1;
    *end = '\0';
    lines[line] = at;
    at = end + 2;
  }
  return 0;
}

static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/* Whether the real name at `name` (its length byte first) is `wanted`. */
static int isGuest(const unsigned char* name, const char* wanted, size_t length) {
  if (name[0] != length || length > kRealNameCharacters) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (upper(name[1 + i]) != (unsigned char)wanted[i]) return 0;
  }
  return 1;
}

static void putLittleEndian(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

static void resetGuest(unsigned char* record, const char* password, float timeLeft,
                       float credits) {
  static const struct {
    int offset;
    int size;
    uint16_t value;
  } kFixed[] = {{427, 2, 1}, {435, 2, 0}, {437, 2, 0}, {439, 2, 0},
                {441, 2, 0}, {446, 1, 0}, {1555, 2, 0}, {1557, 2, 0}};
  const size_t length = strlen(password);
  record[kPasswordOffset] = (unsigned char)length;
  memset(record + kPasswordOffset + 1, ' ', kPasswordCharacters);
  memcpy(record + kPasswordOffset + 1, password, length);
  /* lrintf rounds halves to even, as the update run does. */
  putLittleEndian(record + kTimeLeftOffset, (uint32_t)(int16_t)lrintf(timeLeft), 2);
  putLittleEndian(record + kCreditsOffset, (uint32_t)(int32_t)lrintf(credits), 4);
  for (size_t i = 0; i < sizeof kFixed / sizeof kFixed[0]; ++i) {
    putLittleEndian(record + kFixed[i].offset, kFixed[i].value, kFixed[i].size);
  }
}

/* The number of the first record from 2 whose real name is `name`, 0 for none. */
static long findGuest(int fd, const char* name, long recordsPerBlock) {
  const size_t length = strlen(name);
  const size_t blockBytes = (size_t)recordsPerBlock * kRecordSize;
  unsigned char* block = malloc(blockBytes);
  if (block == NULL) return 0;
  long first = 2;
  for (;;) {
    const ssize_t got = pread(fd, block, blockBytes, (off_t)(first - 1) * kRecordSize);
    if (got < kRecordSize) break;
    const long records = got / kRecordSize;
    for (long i = 0; i < records; ++i) {
      if (isGuest(block + i * kRecordSize + kRealNameOffset, name, length)) {
        free(block);
        return first + i;
      }
    }
    first += records;
  }
  free(block);
  return 0;
}

int main(int argc, char** argv) {
  const long recordsPerBlock = argc > 1 ? atol(argv[1]) : kRecordsPerBlock;
  char text[kSettingsMost];
  char* lines[kSettingsLines];
  if (recordsPerBlock < 1 || readSettings(text, lines) != 0) return 1;
  const int fd = open(lines[0], O_RDWR);
  if (fd < 0) return 1;
  const long guest = findGuest(fd, lines[1], recordsPerBlock);
  unsigned char record[kRecordSize];
  const off_t offset = (off_t)(guest - 1) * kRecordSize;
  if (guest == 0 || pread(fd, record, kRecordSize, offset) != kRecordSize) return 1;
  resetGuest(record, lines[4], strtof(lines[2], NULL), strtof(lines[3], NULL));
  if (pwrite(fd, record, kRecordSize, offset) != kRecordSize || fdatasync(fd) != 0 ||
      close(fd) != 0) {
    return 1;
  }
  return fwrite(kLines, 1, sizeof kLines - 1, stdout) == sizeof kLines - 1 ? 0 : 1;
}
