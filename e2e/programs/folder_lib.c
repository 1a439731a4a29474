/* The DLL that folder_app.exe imports: it lies beside the program in its folder, as a
   third-party program's own DLLs do. */
__declspec(dllexport) const char* quillon_folder_answer(void) { return "answered by folder_lib.dll"; }
