#include "web/web.h"

#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"

namespace {

// A command line is a handful of words; a page sends far fewer than these.
constexpr int MAX_WORDS = 64;
constexpr std::size_t MAX_LINE = 4096;

// The largest object, a refusal's JSON or a sheet with every bank, is a few
// kilobytes; output that does not fit is a write error, as on a full disk.
constexpr std::size_t OUT_SIZE = 65536;
constexpr std::size_t ERR_SIZE = 4096;

constexpr char TOO_LONG[] = "vorn: command line too long for the page\n";

// The page calls in one at a time on its single thread; each call overwrites
// what the last one left.  These buffers are the browser front end's whole
// state, as the terminal is the command line's.
char line_copy[MAX_LINE + 1];
const char* words[MAX_WORDS + 1];
char out_text[OUT_SIZE + 1];
char err_text[ERR_SIZE + 1];

// Opens a stream that writes into text, at most size bytes; the text is
// emptied first so that a stream that cannot open leaves nothing stale.
std::FILE* open_buffer(char* text, std::size_t size) {
  text[0] = '\0';
  return fmemopen(text, size, "w");
}

// Ends the text after what the stream holds; ftell counts what reached it.
void close_buffer(std::FILE* stream, char* text, std::size_t size) {
  std::fflush(stream);
  long length = std::ftell(stream);
  std::fclose(stream);
  std::size_t end = length < 0 ? 0 : static_cast<std::size_t>(length);
  text[end < size ? end : size] = '\0';
}

// Splits the copy at each line break in place, as the page joins the
// words: a word typed in one field may hold blanks ('200 bar'), as a word
// quoted in a shell does, but no field holds a line break.  Two breaks in a
// row stand around an empty word, as a quoted "" would in a shell.  Returns
// the word count with the program's name, or -1.
int split_words(const char* line) {
  std::size_t length = std::strlen(line);
  if (length > MAX_LINE) return -1;
  std::memcpy(line_copy, line, length + 1);
  int count = 0;
  words[count++] = "vorn";
  words[count] = nullptr;
  if (length == 0) return count;
  char* word = line_copy;
  for (char* p = line_copy;; ++p) {
    if (*p != '\n' && *p != '\0') continue;
    if (count == MAX_WORDS) return -1;
    bool last = *p == '\0';
    *p = '\0';
    words[count++] = word;
    word = p + 1;
    if (last) break;
  }
  words[count] = nullptr;
  return count;
}

}  // namespace

int vorn_web_run(const char* line) {
  std::FILE* out = open_buffer(out_text, OUT_SIZE);
  std::FILE* err = open_buffer(err_text, ERR_SIZE);
  int status = -1;
  if (out != nullptr && err != nullptr) {
    int count = split_words(line);
    if (count < 0)
      std::fputs(TOO_LONG, err);
    else
      status = run_vorn(count, words, out, err);
  }
  if (out != nullptr) close_buffer(out, out_text, OUT_SIZE);
  if (err != nullptr) close_buffer(err, err_text, ERR_SIZE);
  // The shell sees a status of -1 as 255; so does the page.
  return status & 0xff;
}

const char* vorn_web_stdout() { return out_text; }

const char* vorn_web_stderr() { return err_text; }
