/* A small Windows program for trying a wrapper bundle: it shows a window for a few seconds
   and writes what it received (arguments, working folder, the screen's size, the clipboard's
   text, DISPLAY) to sample-received.txt beside itself. "--seconds N" sets how long the window
   stays up (default 3). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

/* The class registered in wWinMain and named again in CreateWindowExW; both uses must match. */
static const wchar_t kClassName[] = L"QuillonSampleWindow";
static const wchar_t kTitle[] = L"Quillon sample";
/* Text painted by WindowProc. It is filled once before the window is created, so every WM_PAINT
   draws the same summary. */
static wchar_t g_summary[4096];

/* Writes text as UTF-8 to the file. */
static void WriteUtf8(FILE* file, const wchar_t* text) {
  char buffer[8192];
  /* With a length of -1 the conversion includes the terminator, so length counts it and length - 1
     bytes are written. A result of 0, on failure or too small a buffer, writes nothing. */
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, (int)sizeof buffer, NULL, NULL);
  if (length > 1) fwrite(buffer, 1, (size_t)(length - 1), file);
}

/* Returns the path of the report file: sample-received.txt in the program's own folder. */
static void ReportPath(wchar_t* path, DWORD size) {
  /* Walks back from the end of the module path to just after the last backslash or slash, then
     appends the file name within the remaining room. With no separator, or a failed call, only the
     file name remains. */
  DWORD length = GetModuleFileNameW(NULL, path, size);
  while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') length--;
  path[length] = 0;
  wcsncat(path, L"sample-received.txt", size - length - 1);
}

static void WriteLine(FILE* file, const wchar_t* label, const wchar_t* value) {
  WriteUtf8(file, label);
  WriteUtf8(file, L": ");
  WriteUtf8(file, value);
  WriteUtf8(file, L"\n");
}

/* Writes the clipboard's text as the line "clipboard: ...", its first line only, or "(none)". */
static void WriteClipboard(FILE* file) {
  wchar_t text[1024] = L"(none)";
  BOOL open = FALSE;
  /* Another program may hold the clipboard open. It is tried up to 40 times, 50 ms apart, about
     two seconds, before the text stays (none). */
  for (int tries = 0; tries < 40 && !(open = OpenClipboard(NULL)); tries++) Sleep(50);
  if (open) {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* locked = data ? (const wchar_t*)GlobalLock(data) : NULL;
    if (locked) {
      /* Keeps the text up to the first CR or LF, capped at 1023 characters to leave room for the
         terminator. */
      size_t length = wcscspn(locked, L"\r\n");
      if (length > 1023) length = 1023;
      wmemcpy(text, locked, length);
      text[length] = 0;
      GlobalUnlock(data);
    }
    CloseClipboard();
  }
  WriteLine(file, L"clipboard", text);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    /* The one timer set in wWinMain closes the window. DestroyWindow brings WM_DESTROY, whose
       PostQuitMessage ends the message loop. */
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT area;
      GetClientRect(window, &area);
      /* The brush is created and deleted within each paint, so no GDI object outlives the handler. */
      HBRUSH brush = CreateSolidBrush(RGB(255, 140, 0));
      FillRect(dc, &area, brush);
      DeleteObject(brush);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      InflateRect(&area, -12, -12);
      DrawTextW(dc, g_summary, -1, &area, DT_LEFT | DT_WORDBREAK);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)previous;
  (void)commandLine;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int seconds = 3;
  /* The i + 1 < argc test ensures --seconds has a following word. A later --seconds overrides an
     earlier one, and _wtoi gives 0 for text that is not a number. */
  for (int i = 1; argv && i + 1 < argc; i++) {
    if (wcscmp(argv[i], L"--seconds") == 0) seconds = _wtoi(argv[i + 1]);
  }
  if (seconds < 0) seconds = 0;

  wchar_t folder[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, folder);
  wchar_t display[256] = L"(not visible)";
  GetEnvironmentVariableW(L"DISPLAY", display, 256);
  wchar_t number[32];

  wchar_t reportPath[MAX_PATH];
  ReportPath(reportPath, MAX_PATH);
  /* Binary mode writes the UTF-8 bytes and the \n endings exactly as produced. */
  FILE* report = _wfopen(reportPath, L"wb");
  if (report) {
    WriteLine(report, L"program", argc > 0 ? argv[0] : L"");
    swprintf(number, 32, L"%d", argc > 0 ? argc - 1 : 0);
    WriteLine(report, L"arguments", number);
    for (int i = 1; i < argc; i++) {
      wchar_t label[32];
      swprintf(label, 32, L"argument %d", i);
      WriteLine(report, label, argv[i]);
    }
    WriteLine(report, L"working folder", folder);
    swprintf(number, 32, L"%dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    WriteLine(report, L"screen", number);
    WriteClipboard(report);
    WriteLine(report, L"DISPLAY", display);
    /* Flushed before the window appears, so the report can be read while the window is up. The
       window line is appended after the loop ends. */
    fflush(report);
  }
  _snwprintf(g_summary, 4095, L"Quillon sample\nworking folder: %ls\nDISPLAY: %ls\narguments: %d",
             folder, display, argc > 0 ? argc - 1 : 0);

  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                40, 40, 480, 240, NULL, NULL, instance, NULL);
  if (window) {
    /* A hidden start would leave the window unseen for its whole life, so SW_HIDE is replaced by a
       normal show. */
    ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
    UpdateWindow(window);
    SetTimer(window, 1, (UINT)seconds * 1000u, NULL);
    MSG message;
    /* GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop. */
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (report) {
    WriteLine(report, L"window", window ? L"shown and closed" : L"could not be created");
    fclose(report);
  }
  LocalFree(argv);
  return 0;
}
