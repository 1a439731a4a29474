/* Builds only the import library of quillon_absent.dll: the DLL itself never reaches a bundle,
   so a program that imports it cannot start. */
__declspec(dllexport) int quillon_absent_function(void) { return 0; }
