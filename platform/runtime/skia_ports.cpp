// Skia's operating-system ports for the image: no debug output, and no files (fonts and pictures come from memory).

#include "SkOSFile.h"
#include "SkTypes.h"

void SkDebugf(const char[], ...) {}

FILE* sk_fopen(const char[], SkFILE_Flags) { return nullptr; }
void sk_fclose(FILE*) {}
int sk_feof(FILE*) { return 1; }
size_t sk_fgetsize(FILE*) { return 0; }
bool sk_fidentical(FILE*, FILE*) { return false; }
void* sk_fmmap(FILE*, size_t*) { return nullptr; }
void* sk_fdmmap(int, size_t*) { return nullptr; }
void sk_fmunmap(const void*, size_t) {}
bool sk_fmove(FILE*, long) { return false; }
size_t sk_fread(void*, size_t, FILE*) { return 0; }
bool sk_frewind(FILE*) { return false; }
bool sk_fseek(FILE*, size_t) { return false; }
size_t sk_ftell(FILE*) { return 0; }
