// The static program's way to the station.  SQLite is linked into a second
// program, the station's, which this one carries whole inside it: a static
// PIE relocates every pointer of its data before main, and SQLite's tables
// of pointers would make every plain plan pay for a station it never opens
// (about a fifth of a run of /bin/true).  A command with a station word or
// option hands its command line over to that program, which plans, lists
// and logs exactly as the dynamically linked builds do in one program: the
// program is copied into an anonymous file in memory and executed there,
// with the same words, streams and environment, so that vorn stays one
// file on the disk.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/station_commands.h"

extern char** environ;

// The station's program, stripped, as the build made it.  The descriptor
// is not closed on exec: a tool that follows the exec (valgrind, for the
// benchmarks) opens the program by the descriptor's path once the new
// image has started.
__asm__(
    ".pushsection .rodata.vorn_station_program, \"a\"\n"
    ".balign 16\n"
    ".globl vorn_station_program\n"
    ".hidden vorn_station_program\n"
    "vorn_station_program:\n"
    ".incbin \"" VORN_STATION_PROGRAM
    "\"\n"
    ".globl vorn_station_program_end\n"
    ".hidden vorn_station_program_end\n"
    "vorn_station_program_end:\n"
    ".popsection\n");

extern "C" const char vorn_station_program[];
extern "C" const char vorn_station_program_end[];

namespace {

// The program's file never takes the place of a standard stream that was
// closed: the station's program would write its output into itself and
// report success, where it must find the stream closed and say so.
int program_file() {
  // A kernel that may refuse to run files in memory (vm.memfd_noexec) runs
  // one made executable on purpose; one older than that flag refuses it.
  constexpr unsigned MEMFD_EXECUTABLE = 0x10;  // MFD_EXEC, Linux 6.3
  int fd = memfd_create("vorn-station", MEMFD_EXECUTABLE);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("vorn-station", 0);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int above = fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
  int saved = errno;
  close(fd);
  errno = saved;
  return above;
}

int hand_over(Words words, const Options& options, std::FILE* out,
              std::FILE* err) {
  std::fflush(out);
  std::fflush(err);
  int fd = program_file();
  const char* p = vorn_station_program;
  while (fd >= 0 && p < vorn_station_program_end) {
    ssize_t n =
        write(fd, p, static_cast<std::size_t>(vorn_station_program_end - p));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
  }
  if (fd >= 0 && p == vorn_station_program_end) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    execve(path, const_cast<char* const*>(words.word), environ);
    // Where /proc is not mounted (a chroot, a container), the kernel runs
    // the file by its descriptor alone.
    execveat(fd, "", const_cast<char* const*>(words.word), environ,
             AT_EMPTY_PATH);
  }
  char message[256];
  std::snprintf(message, sizeof message,
                "the station's program could not be started: %s",
                std::strerror(errno));
  if (fd >= 0) close(fd);
  if (options.format == FORMAT_JSON) render_json_error("station", message, out);
  std::fprintf(err, "vorn: %s\n", message);
  return -1;
}

}  // namespace

int run_station_command(int, Words words, const Options& options,
                        std::FILE* out, std::FILE* err) {
  return hand_over(words, options, out, err);
}

int run_station_plan(int, Words words, const Options& options, std::FILE* out,
                     std::FILE* err) {
  return hand_over(words, options, out, err);
}
