/* Does its work, prints an "err:" line of its own that holds Wine's words, and exits with 3:
   a normal end, which gets no message. */
#include <stdio.h>

int main(void) {
  long sum = 0;
  for (int i = 0; i < 1000; ++i) sum += i;
  printf("work done: %ld\n", sum);
  fprintf(stderr, "err:myapp:main could not load settings; Unhandled exception page fault "
                  "starting debugger Bad EXE format\n");
  return 3;
}
