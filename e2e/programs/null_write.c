/* Writes through a null pointer after its first line: an exception nothing handles. */
#include <stdio.h>

int main(void) {
  printf("about to write through a null pointer\n");
  fflush(stdout);
  volatile int *nowhere = 0;
  *nowhere = 1;
  return 0;
}
