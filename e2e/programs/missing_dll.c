/* Imports a function of quillon_absent.dll, which no Wine prefix has: Wine's loader cannot
   start it. */
#include <stdio.h>

__declspec(dllimport) int quillon_absent_function(void);

int main(void) {
  printf("never printed\n");
  return quillon_absent_function();
}
