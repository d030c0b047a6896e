/* The plain Windows loop that bench/wine compares fnclean.exe with: the
 * same tree walked with FindFirstFileW/FindNextFileW, every name whose stem
 * holds a surrogate renamed with MoveFileW to the name without them. No
 * attributes, no log, no collisions, nothing else.
 *
 *   winloop.exe DIR
 *
 * Build: x86_64-w64-mingw32-gcc -O2 -municode -o winloop.exe bench/winloop.c
 */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static long renamed, failed;

static void Walk(const wchar_t *dir) {
  wchar_t pattern[4096], from[4096], to[4096];
  WIN32_FIND_DATAW data;
  HANDLE find;
  swprintf(pattern, 4096, L"%ls\\*", dir);
  find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t *name = data.cFileName;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      swprintf(from, 4096, L"%ls\\%ls", dir, name);
      Walk(from);
      continue;
    }
    /* The stem without surrogates; the extension as it is. */
    const wchar_t *dot = wcsrchr(name, L'.');
    size_t stem = dot ? (size_t)(dot - name) : wcslen(name), n = 0, i;
    wchar_t clean[MAX_PATH];
    for (i = 0; i < stem; ++i)
      if (name[i] < 0xD800 || name[i] > 0xDFFF) clean[n++] = name[i];
    if (n == stem) continue;
    wcscpy(clean + n, name + stem);
    swprintf(from, 4096, L"%ls\\%ls", dir, name);
    swprintf(to, 4096, L"%ls\\%ls", dir, clean);
    if (MoveFileW(from, to))
      ++renamed;
    else
      ++failed;
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) {
    fwprintf(stderr, L"usage: winloop DIR\n");
    return 2;
  }
  Walk(argv[1]);
  wprintf(L"renamed %ld, failed %ld\n", renamed, failed);
  return failed != 0;
}
