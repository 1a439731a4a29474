/* A GUI program whose folder holds what it needs: it imports folder_lib.dll (beside it) and
   reads data\greeting.txt below its own folder. It writes what it found into
   folder-app-report.txt beside itself, shows its window for a moment and ends. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* The loader resolves this import from folder_lib.dll before WinMain runs, so the program starts
   only when that DLL sits where Windows looks for it, such as beside the executable. */
__declspec(dllimport) const char* quillon_folder_answer(void);

/* The timer that WinMain sets destroys the window after 1500 ms. WM_DESTROY then posts a quit
   message, which makes GetMessageA return 0 and ends the message loop. */
static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)commandLine;
  char folder[MAX_PATH];
  /* The loop below walks back to the last backslash and keeps it, so "C:\App\folder_app.exe"
     becomes "C:\App\". If GetModuleFileNameA fails and returns 0, folder is left as an empty
     string. */
  DWORD length = GetModuleFileNameA(NULL, folder, MAX_PATH);
  while (length > 0 && folder[length - 1] != '\\') --length;
  folder[length] = '\0';

  char path[MAX_PATH + 64];
  char greeting[256] = "";
  snprintf(path, sizeof path, "%sdata\\greeting.txt", folder);
  FILE* data = fopen(path, "r");
  if (data != NULL) {
    if (fgets(greeting, sizeof greeting, data) == NULL) greeting[0] = '\0';
    fclose(data);
  }
  /* This cuts the line at its first CR or LF. When the file is missing or empty, greeting is
     already "" and index 0 is overwritten with itself. */
  greeting[strcspn(greeting, "\r\n")] = '\0';
  char workdir[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, workdir);

  WNDCLASSA windowClass = {0};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "QuillonFolderApp";
  windowClass.hbrBackground = CreateSolidBrush(RGB(40, 120, 200));
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("QuillonFolderApp", "Quillon folder app", WS_OVERLAPPEDWINDOW, 20, 20, 320, 200,
                              NULL, NULL, instance, NULL);
  ShowWindow(window, show);
  UpdateWindow(window);
  /* This is timer 1 with a 1500 ms period; its first WM_TIMER closes the window in WindowProc. */
  SetTimer(window, 1, 1500, NULL);
  MSG message;
  /* The "> 0" test also stops the loop on GetMessageA's -1 error return, not only on WM_QUIT. */
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }

  snprintf(path, sizeof path, "%sfolder-app-report.txt", folder);
  FILE* report = fopen(path, "wb");
  /* The report is written only after the window has ended. If it cannot be created, the exit code
     is 1. */
  if (report == NULL) return 1;
  fprintf(report, "dll: %s\ndata: %s\nworking folder: %s\nwindow: %s\n", quillon_folder_answer(), greeting, workdir,
          window != NULL ? "shown and closed" : "none");
  fclose(report);
  return 0;
}
