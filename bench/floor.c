/* The least file work that a run of modscout over *.PRG must do, for the
   benchmark: list the current directory, take the program files in listing
   order (base name, shorter first), read each whole, build its report in
   memory with the same bytes as modscout writes, write it with one write to
   NAME.TXT (created with its program file's permissions, or reopened when
   the listing showed it and its first bytes are a report's), cut an old
   longer report, and delete a report without change (under 1047 bytes).
   No screen, no key, no work files, one thread.

   Names: only host names that are already upper-case 8.3 names with the
   extension PRG are taken (the benchmark's corpora hold nothing else).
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
#include <unistd.h>

enum { kReportThreshold = 1047, kLongestLine = 32766 };

static void Fail(const char* what, const char* name) {
  fprintf(stderr, "floor: %s %s: %s\n", what, name, errno ? strerror(errno) : "");
  exit(2);
}

static void* Grow(void* block, size_t size) {
  void* grown = realloc(block, size);
  if (grown == NULL) Fail("out of memory", "");
  return grown;
}

/* ---- bytes out ---------------------------------------------------------- */

typedef struct {
  char* data;
  size_t size;
  size_t capacity;
} Bytes;

static void Reserve(Bytes* bytes, size_t more) {
  if (bytes->size + more <= bytes->capacity) return;
  size_t capacity = bytes->capacity ? bytes->capacity : 4096;
  while (capacity < bytes->size + more) capacity *= 2;
  bytes->data = Grow(bytes->data, capacity);
  bytes->capacity = capacity;
}

static void Put(Bytes* bytes, const char* data, size_t size) {
  Reserve(bytes, size);
  memcpy(bytes->data + bytes->size, data, size);
  bytes->size += size;
}

static void PutLine(Bytes* bytes, const char* data, size_t size) {
  Reserve(bytes, size + 2);
  if (size) memcpy(bytes->data + bytes->size, data, size); /* an empty slot has no bytes */
  bytes->data[bytes->size + size] = '\r';
  bytes->data[bytes->size + size + 1] = '\n';
  bytes->size += size + 2;
}

#define PUT_TEXT(bytes, text) Put((bytes), (text), sizeof(text) - 1)

/* ---- the preamble ------------------------------------------------------- */

static void PutPreamble(Bytes* out, const char* name, size_t n) {
  PUT_TEXT(out, " \r\nFilename - ");
  PutLine(out, name, n);
  PUT_TEXT(out, " \r\nThis file consists of change lines for ");
  Put(out, name, n);
  PUT_TEXT(out,
           ".  Here is\r\n"
           "a short description of the information provided.  On the line\r\n"
           "that starts with '*\\', you will find information about the updated\r\n"
           "code.  Following the '*\\' is the program name.  The next\r\n"
           "piece of information is the actual number of lines that have been\r\n"
           "changed.  The lines changed will also have a '>>' preceding them.\r\n"
           "You will find an additional three lines of code at the beginning\r\n"
           "and at the end of the changed lines to help you locate where to\r\n"
           "place the updated code.  Preceding the line that has'*\\', you\r\n"
           "will find the line number that the change begins on\r\n"
           "for ");
  Put(out, name, n);
  PUT_TEXT(out,
           ".\r\n"
           " \r\n"
           "For Example\r\n"
           " \r\n"
           "*\\ ORDPOST09 02 09/08/89 PZ Correct to set single true\r\n"
           " \r\n"
           "*\\ - Change Line\r\n"
           "ORDPOST - Name of program file\r\n"
           "09 - Version of ordpost within version (i.e. 6.30.09\r\n"
           "02 - Number of lines that have been changed\r\n"
           "09/08/89 - Date of Change\r\n"
           "PZ - Initials of programmer that made the change\r\n"
           "Correct to set single true - Description of change\r\n"
           " \r\n"
           " \r\n");
}

/* ---- numbers ------------------------------------------------------------ */

/* The line number as written: sign blank, digits, one blank. Line numbers
   are whole, 1 to 16,777,216; from ten million on they take the exponent
   form with seven significant digits, rounded half up. */
static void PutLineNumber(Bytes* out, float line) {
  char text[32];
  uint32_t value = (uint32_t)line;
  int length;
  if (value < 10000000u) {
    length = snprintf(text, sizeof text, " %u ", value);
  } else {
    uint32_t digits = (value + 5u) / 10u; /* seven digits, power of ten 1 */
    int exponent = 7;
    if (digits >= 10000000u) {
      digits /= 10u;
      ++exponent;
    }
    while (digits % 10u == 0) digits /= 10u;
    char mantissa[16];
    int k = snprintf(mantissa, sizeof mantissa, "%u", digits);
    if (k > 1) {
      length = snprintf(text, sizeof text, " %c.%sE+%02d ", mantissa[0], mantissa + 1, exponent);
    } else {
      length = snprintf(text, sizeof text, " %cE+%02d ", mantissa[0], exponent);
    }
  }
  Put(out, text, (size_t)length);
}

static int IsPassedOver(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
static int IsDigit(char c) { return c >= '0' && c <= '9'; }

static void TypeMismatch(const char* name) {
  errno = 0;
  Fail("type mismatch in the change count of", name);
}

/* The change count: the value that the count field (columns 13 and 14, at
   most two characters) begins with, checked against a type mark after it. */
static double CountValue(const char* field, size_t size, const char* name) {
  size_t i = 0;
  while (i < size && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n')) ++i;
  if (i < size && field[i] == '&') {
    ++i;
    unsigned radix = 8;
    if (i < size && (field[i] == 'H' || field[i] == 'h')) {
      radix = 16;
      ++i;
    } else if (i < size && (field[i] == 'O' || field[i] == 'o')) {
      ++i;
    }
    int negative = 0;
    if (i < size && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    uint32_t value = 0;
    int digits = 0;
    for (; i < size; ++i) {
      char c = field[i];
      unsigned d;
      if (IsDigit(c)) {
        d = (unsigned)(c - '0');
      } else if (radix == 16 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
        d = (unsigned)((c | 0x20) - 'a' + 10);
      } else {
        break;
      }
      if (d >= radix) break;
      value = value * radix + d;
      ++digits;
    }
    if (negative) value = 0u - value;
    int ampersand = i < size && field[i] == '&';
    double result =
        (value >> 16 == 0 && !ampersand) ? (double)(int16_t)value : (double)(int32_t)value;
    if (i < size && (field[i] == '%' || field[i] == '&')) {
      if (digits == 0 || (field[i] == '%' && (result < -32768 || result > 32767))) {
        TypeMismatch(name);
      }
    }
    return result;
  }
  /* Decimal form, gathered into a clean text for strtod. */
  char clean[16];
  size_t n = 0;
  int digits = 0, point = 0, exponent = 0;
  while (i < size && IsPassedOver(field[i])) ++i;
  if (i < size && (field[i] == '+' || field[i] == '-')) clean[n++] = field[i++];
  for (; i < size; ++i) {
    char c = field[i];
    if (IsPassedOver(c)) continue;
    if (IsDigit(c)) {
      clean[n++] = c;
      ++digits;
    } else if (c == '.' && !point) {
      clean[n++] = c;
      point = 1;
    } else {
      break;
    }
  }
  if (i < size && digits && ((field[i] | 0x20) == 'e' || (field[i] | 0x20) == 'd')) {
    exponent = 1;
    clean[n++] = 'e';
    ++i;
    while (i < size && IsPassedOver(field[i])) ++i;
    if (i < size && (field[i] == '+' || field[i] == '-')) clean[n++] = field[i++];
    size_t first = n;
    for (; i < size; ++i) {
      if (IsPassedOver(field[i])) continue;
      if (!IsDigit(field[i])) break;
      clean[n++] = field[i];
    }
    if (n == first) clean[n++] = '0';
  }
  clean[n] = '\0';
  while (i < size && IsPassedOver(field[i])) ++i;
  if (i < size && (field[i] == '%' || field[i] == '&')) {
    if (!digits || point || exponent) TypeMismatch(name);
  }
  if (!digits) return 0.0;
  double value = strtod(clean, NULL);
  return value == 0.0 ? 0.0 : value;
}

/* ---- the report of one program file ------------------------------------- */

typedef struct {
  const char* data;
  size_t size;
} Line;

/* Look-back texts, empty at the start of every program file. */
static Line slots[4];

/* Lines holding a NUL lose it; such a line is gathered into one of five
   buffers in turn, more than the four slots that can still show it. */
static char* gathered[5];
static int gathered_turn;

static void BuildReport(const char* bytes, size_t size, const char* name, size_t name_size,
                        Bytes* out) {
  const char* stop = memchr(bytes, 0x1A, size);
  if (stop) size = (size_t)(stop - bytes);
  PutPreamble(out, name, name_size);
  float line_number = 0, end_line = 0;
  for (int i = 0; i < 4; ++i) slots[i] = (Line){NULL, 0};
  size_t position = 0;
  /* The next CR and the next LF, each searched for again only once passed. */
  size_t next_cr = 0, next_lf = 0;
  int cr_known = 0, lf_known = 0;
  while (position < size) {
    /* One line: a CR or an LF ends it; an LF right after a CR goes with it. */
    size_t begin = position, end;
    if (!cr_known || next_cr < position) {
      const char* cr = memchr(bytes + position, '\r', size - position);
      next_cr = cr ? (size_t)(cr - bytes) : size;
      cr_known = 1;
    }
    if (!lf_known || next_lf < position) {
      const char* lf = memchr(bytes + position, '\n', size - position);
      next_lf = lf ? (size_t)(lf - bytes) : size;
      lf_known = 1;
    }
    end = next_cr < next_lf ? next_cr : next_lf;
    position = end + 1;
    if (end < size && bytes[end] == '\r' && position < size && bytes[position] == '\n') ++position;
    Line t = {bytes + begin, end - begin};
    if (memchr(t.data, 0, t.size)) {
      char* into = gathered[gathered_turn];
      if (into == NULL) into = gathered[gathered_turn] = Grow(NULL, kLongestLine + 1);
      gathered_turn = (gathered_turn + 1) % 5;
      size_t n = 0;
      for (size_t i = 0; i < t.size && n <= kLongestLine; ++i) {
        if (t.data[i]) into[n++] = t.data[i];
      }
      t.data = into;
      t.size = n;
    }
    if (t.size > kLongestLine) {
      errno = 0;
      Fail("line of 32,767 characters or more in", name);
    }
    line_number = (float)((double)line_number + 1);
    slots[0] = slots[1];
    slots[1] = slots[2];
    slots[2] = slots[3];
    slots[3] = t;
    if (t.size >= 2 && t.data[0] == '*' && t.data[1] == '\\') {
      const size_t field = t.size > 12 ? (t.size - 12 < 2 ? t.size - 12 : 2) : 0;
      const float count = (float)CountValue(t.data + 12, field, name);
      end_line = (float)(((double)line_number + count) + 3);
      PUT_TEXT(out,
               " \r\n"
               "=================================================================\r\n"
               "Line Number");
      PutLineNumber(out, line_number);
      PUT_TEXT(out, "\r\n");
      for (int i = 0; i < 3; ++i) PutLine(out, slots[i].data, slots[i].size);
    }
    if (end_line >= line_number) {
      if (line_number <= (double)end_line - 3) PUT_TEXT(out, ">>  ");
      PutLine(out, t.data, t.size);
    }
  }
}

/* ---- the listing -------------------------------------------------------- */

typedef struct {
  char name[13]; /* BASE.EXT */
  unsigned char base_size;
} Entry;

static int IsNameCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || IsDigit((char)c) || (c >= 0x80) ||
         strchr("!#$%&'()-@^_`{}~", c) != NULL;
}

/* The size of the base name when `name` is an upper-case 8.3 name with the
   extension `extension`; 0 otherwise. */
static size_t BaseSize(const char* name, const char* extension) {
  size_t n = strlen(name);
  if (n < 5 || n > 12 || strcmp(name + n - 4, extension) != 0) return 0;
  for (size_t i = 0; i < n - 4; ++i) {
    if (!IsNameCharacter((unsigned char)name[i])) return 0;
  }
  return n - 4;
}

static int ByBase(const void* a, const void* b) {
  const Entry* x = a;
  const Entry* y = b;
  size_t common = x->base_size < y->base_size ? x->base_size : y->base_size;
  int order = memcmp(x->name, y->name, common);
  if (order) return order;
  return (int)x->base_size - (int)y->base_size;
}

typedef struct {
  Entry* entries;
  size_t count;
  size_t capacity;
} Entries;

static void Add(Entries* list, const char* name, size_t base_size) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? 2 * list->capacity : 1024;
    list->entries = Grow(list->entries, list->capacity * sizeof(Entry));
  }
  Entry* entry = &list->entries[list->count++];
  memcpy(entry->name, name, base_size + 5);
  entry->base_size = (unsigned char)base_size;
}

int main(void) {
  Entries programs = {0}, reports = {0};
  DIR* directory = opendir(".");
  if (directory == NULL) Fail("cannot list", ".");
  for (struct dirent* entry; (entry = readdir(directory)) != NULL;) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    size_t base;
    if ((base = BaseSize(entry->d_name, ".PRG")) != 0) {
      Add(&programs, entry->d_name, base);
    } else if ((base = BaseSize(entry->d_name, ".TXT")) != 0) {
      Add(&reports, entry->d_name, base);
    }
  }
  closedir(directory);
  if (programs.count) qsort(programs.entries, programs.count, sizeof(Entry), ByBase);
  if (reports.count) qsort(reports.entries, reports.count, sizeof(Entry), ByBase);

  size_t capacity = 1 << 20;
  char* input = Grow(NULL, capacity);
  Bytes report = {0};
  for (size_t p = 0; p < programs.count; ++p) {
    const Entry* program = &programs.entries[p];
    int fd = open(program->name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", program->name);
    /* A report is no easier to read than its program file. */
    struct stat program_status;
    if (fstat(fd, &program_status) != 0) Fail("cannot identify", program->name);
    size_t size = 0;
    /* A short read of a regular file means its end: one read per file that
       fits the buffer, as a reader that takes the size first also has. */
    for (;;) {
      if (size == capacity) input = Grow(input, capacity *= 2);
      ssize_t got = read(fd, input + size, capacity - size);
      if (got < 0) Fail("cannot read", program->name);
      if (got == 0) break;
      size += (size_t)got;
      if (size < capacity) break;
    }
    close(fd);

    report.size = 0;
    BuildReport(input, size, program->name, (size_t)program->base_size + 4, &report);

    Entry name = *program;
    memcpy(name.name + name.base_size, ".TXT", 5);
    const int existed = reports.count && bsearch(&name, reports.entries, reports.count,
                                                 sizeof(Entry), ByBase) != NULL;
    int out = existed ? open(name.name, O_RDWR | O_NOFOLLOW | O_CLOEXEC)
                      : open(name.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             program_status.st_mode & 0666);
    if (out < 0) Fail("cannot open", name.name);
    if (existed) {
      /* Only a report, or a start of one, is replaced. */
      static const char kStart[] = " \r\nFilename - ";
      char start[sizeof kStart - 1];
      const ssize_t got = pread(out, start, sizeof start, 0);
      if (got < 0) Fail("cannot read", name.name);
      if (memcmp(start, kStart, (size_t)got) != 0) {
        errno = 0;
        Fail("not a report:", name.name);
      }
    }
    for (size_t done = 0; done < report.size;) {
      ssize_t put = write(out, report.data + done, report.size - done);
      if (put < 0) Fail("cannot write", name.name);
      done += (size_t)put;
    }
    const int kept = report.size >= kReportThreshold;
    if (existed && kept) {
      struct stat status;
      if (fstat(out, &status) != 0) Fail("cannot size", name.name);
      if ((size_t)status.st_size > report.size && ftruncate(out, (off_t)report.size) != 0) {
        Fail("cannot cut", name.name);
      }
    }
    if (close(out) != 0) Fail("cannot close", name.name);
    if (!kept && unlink(name.name) != 0) Fail("cannot delete", name.name);
  }
  free(report.data);
  free(input);
  free(reports.entries);
  free(programs.entries);
  for (int i = 0; i < 5; ++i) free(gathered[i]);
  return 0;
}
