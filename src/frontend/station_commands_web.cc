// The fill page's build: the browser keeps no station, so its command words
// and options are refused with a reason, as the program refuses a word it
// cannot use.

#include "frontend/station_commands.h"

namespace {

constexpr char NO_STATION[] =
    "the fill page keeps no station: run vorn on a computer for banks, "
    "cylinders and the fill log";

int refuse(const Options& options, std::FILE* out, std::FILE* err) {
  if (options.format == FORMAT_JSON)
    render_json_error("station", NO_STATION, out);
  std::fprintf(err, "vorn: %s\n", NO_STATION);
  return -1;
}

}  // namespace

int run_station_command(int, Words, const Options& options, std::FILE* out,
                        std::FILE* err) {
  return refuse(options, out, err);
}

int run_station_plan(int, Words, const Options& options, std::FILE* out,
                     std::FILE* err) {
  return refuse(options, out, err);
}
