// The pieces of the C and C++ runtimes that the image's libraries expect from an operating system. There is one
// thread and no process: locks and exit handlers are empty, and whatever would end a process ends the image.

#include <cstddef>

#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "platform/runtime/image.h"

namespace kova {

[[noreturn]] void FatalError(const char* reason) {
  // The console's strings are UTF-16; a short ASCII reason is widened on the stack.
  char16_t line[128] = u"Kova Setup stopped: ";
  size_t n = 0;
  while (line[n] != 0) ++n;
  for (const char* c = reason; *c != 0 && n + 3 < sizeof(line) / sizeof(line[0]); ++c)
    line[n++] = static_cast<char16_t>(*c);
  line[n++] = u'\r';
  line[n++] = u'\n';
  line[n] = 0;
  const efi::SystemTable* table = GetSystemTable();
  if (table != nullptr && table->con_out != nullptr) table->con_out->output_string(table->con_out, line);
  for (;;) asm volatile("cli; hlt");
}

}  // namespace kova

extern "C" {

int errno_value;
int* __errno_location() { return &errno_value; }
int* ___errno_location() { return &errno_value; }
char __libc_single_threaded = 1;
void* __dso_handle = &__dso_handle;

int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
struct _IO_FILE;
void __lockfile(_IO_FILE*) {}
void __unlockfile(_IO_FILE*) {}
char* strerror(int) { return const_cast<char*>("error"); }
int wctomb(char*, wchar_t) { return -1; }

[[noreturn]] void abort() { kova::FatalError("abort"); }
[[noreturn]] void exit(int) { kova::FatalError("exit"); }
[[noreturn]] void __cxa_pure_virtual() { kova::FatalError("pure virtual call"); }

// Skia's mutexes reach the semaphores only when contended, which one thread never is.
union sem_t;
int sem_init(sem_t*, int, unsigned) { kova::FatalError("semaphore"); }
int sem_destroy(sem_t*) { kova::FatalError("semaphore"); }
int sem_post(sem_t*) { kova::FatalError("semaphore"); }
int sem_wait(sem_t*) { kova::FatalError("semaphore"); }

}  // extern "C"

namespace std {

[[noreturn]] void __throw_bad_alloc() { kova::FatalError("out of memory"); }
[[noreturn]] void __throw_bad_array_new_length() { kova::FatalError("bad array length"); }
[[noreturn]] void __throw_bad_function_call() { kova::FatalError("empty function called"); }
[[noreturn]] void __throw_length_error(const char* what) { kova::FatalError(what); }
[[noreturn]] void __throw_logic_error(const char* what) { kova::FatalError(what); }
[[noreturn]] void __throw_invalid_argument(const char* what) { kova::FatalError(what); }
[[noreturn]] void __throw_out_of_range(const char* what) { kova::FatalError(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) { kova::FatalError(what); }

class type_info;

struct _Sp_make_shared_tag {
  static bool _S_eq(const type_info&) noexcept;
};
bool _Sp_make_shared_tag::_S_eq(const type_info&) noexcept { return false; }

}  // namespace std
