// Linked into the static program only, with the linker's --wrap=dlopen:
// every call to dlopen, which SQLite makes only to load an extension, comes
// here and is refused, so that vorn never loads code at run time and never
// needs the glibc it was linked against to be installed.

extern "C" {

// The name is the one the linker gives a wrapped function.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
void* __wrap_dlopen(const char* /*file*/, int /*mode*/) { return nullptr; }
}
