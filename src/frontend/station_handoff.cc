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

int hand_over(Words words, const Options& options, std::FILE* out,
              std::FILE* err) {
  std::fflush(out);
  std::fflush(err);
  int fd = memfd_create("vorn-station", 0);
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
