/* Holds a lease on a file, as a file server does for a client: takes it,
 * says so, and once the system tells it that another process wants the
 * file, gives it up a second later. Each step is one line on standard
 * output: "held", "asked", "released".
 *
 *   lease_holder FILE read|write */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: lease_holder FILE read|write\n");
    return 2;
  }
  const int writeLease = strcmp(argv[2], "write") == 0;
  /* The break is announced by SIGIO, taken here by sigwaitinfo. */
  sigset_t announced;
  sigemptyset(&announced);
  sigaddset(&announced, SIGIO);
  sigprocmask(SIG_BLOCK, &announced, NULL);
  const int fd = open(argv[1], writeLease ? O_RDWR : O_RDONLY);
  if (fd < 0 || fcntl(fd, F_SETLEASE, writeLease ? F_WRLCK : F_RDLCK) != 0) {
    perror("lease_holder");
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  siginfo_t info;
  if (sigwaitinfo(&announced, &info) < 0) return 1;
  printf("asked\n");
  fflush(stdout);
  sleep(1);
  if (fcntl(fd, F_SETLEASE, F_UNLCK) != 0) {
    perror("lease_holder");
    return 1;
  }
  printf("released\n");
  fflush(stdout);
  close(fd);
  return 0;
}
