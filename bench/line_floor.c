/* The least work of a report loop that takes every line of every program
   file on one thread, for the benchmark: the *.PRG files of the current
   directory are read and their CR LF line starts found beforehand (not
   timed, as reading threads would), then every line is copied out into a
   ring of five look-back slots and tested for the change mark. A line of up
   to 128 characters is copied 128 bytes at once where the file has them,
   since a copy of one size takes the same steps for every line. Prints the
   seconds of that loop alone.

   Failures end the run with exit status 2 and a note on standard error. */

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kLongestLine = 32767, kSlots = 5, kCopyWidth = 128 };

typedef struct {
  char* bytes;
  size_t size;
  uint32_t* starts; /* each line's start, and one past the last line's CR LF */
  size_t lines;
} ProgramFile;

static void Fail(const char* what, const char* name) {
  fprintf(stderr, "line_floor: %s %s: %s\n", what, name, errno ? strerror(errno) : "");
  exit(2);
}

static void* Allocate(size_t size) {
  void* block = malloc(size ? size : 1);
  if (block == NULL) Fail("out of memory", "");
  return block;
}

static int IsProgramFile(const char* name) {
  const size_t length = strlen(name);
  return length > 4 && strcmp(name + length - 4, ".PRG") == 0;
}

/* Reads a file whole and finds where its CR LF ended lines start. */
static ProgramFile Load(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) Fail("cannot open", name);
  ProgramFile file = {Allocate((size_t)status.st_size), 0, NULL, 0};
  size_t size = 0;
  while (size < (size_t)status.st_size) {
    const ssize_t got = read(fd, file.bytes + size, (size_t)status.st_size - size);
    if (got < 0) Fail("cannot read", name);
    if (got == 0) break;
    size += (size_t)got;
  }
  close(fd);
  file.size = size;
  file.starts = Allocate(sizeof(uint32_t) * (size / 2 + 2));
  file.starts[0] = 0;
  for (const char* p = file.bytes; p < file.bytes + size;) {
    const char* cr = memchr(p, '\r', (size_t)(file.bytes + size - p));
    if (cr == NULL || cr + 1 >= file.bytes + size || cr[1] != '\n') break;
    p = cr + 2;
    file.starts[++file.lines] = (uint32_t)(p - file.bytes);
  }
  return file;
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

int main(void) {
  DIR* directory = opendir(".");
  if (directory == NULL) Fail("cannot list", ".");
  size_t count = 0, room = 1024;
  ProgramFile* files = Allocate(sizeof(ProgramFile) * room);
  for (struct dirent* entry; (entry = readdir(directory)) != NULL;) {
    if (!IsProgramFile(entry->d_name)) continue;
    if (count == room) {
      files = realloc(files, sizeof(ProgramFile) * (room *= 2));
      if (files == NULL) Fail("out of memory", "");
    }
    files[count++] = Load(entry->d_name);
  }
  closedir(directory);

  static char slots[kSlots][kLongestLine + 1];
  size_t lines = 0, headers = 0, slot = 0;
  const double start = Now();
  for (size_t f = 0; f < count; ++f) {
    const ProgramFile* file = &files[f];
    for (size_t i = 0; i < file->lines; ++i) {
      const size_t begin = file->starts[i];
      size_t length = file->starts[i + 1] - 2 - begin;
      if (length > kLongestLine) length = kLongestLine;
      if (length <= kCopyWidth && begin + kCopyWidth <= file->size) {
        memcpy(slots[slot], file->bytes + begin, kCopyWidth);
      } else {
        memcpy(slots[slot], file->bytes + begin, length);
      }
      slots[slot][length] = '\0';
      if (length >= 2 && slots[slot][0] == '*' && slots[slot][1] == '\\') ++headers;
      slot = (slot + 1) % kSlots;
      ++lines;
    }
  }
  const double seconds = Now() - start;
  printf("%.4f %zu %zu\n", seconds, lines, headers);
  return 0;
}
