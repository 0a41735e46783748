#ifndef VORN_WEB_WEB_H_
#define VORN_WEB_WEB_H_

// The browser's entry to vorn: the page hands over a command line and reads
// back what the program would have printed, so that the page and the command
// line share one dispatch, one set of calculators and one set of renderers.

extern "C" {

/// Runs the command line `line` (words separated by single line breaks,
/// without the program's name) as the program would; returns the shell's exit
/// status (0, or 255 for a refusal), the streams then read by the two below.
int vorn_web_run(const char* line);

/// Returns what the last vorn_web_run wrote to standard output.
const char* vorn_web_stdout();

/// Returns what the last vorn_web_run wrote to standard error.
const char* vorn_web_stderr();
}

#endif  // VORN_WEB_WEB_H_
