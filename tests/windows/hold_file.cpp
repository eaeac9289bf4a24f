// Holds a file open as a spreadsheet program holds a workbook: for reading
// and writing, sharing both with others but not deletion, so that nobody
// can rename another file over it.
//
//   hold_file FILE SECONDS
//
// Prints "held" once the file is open, then keeps it for SECONDS.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_file FILE SECONDS\n");
        return 2;
    }
    HANDLE h =
        CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000);
    CloseHandle(h);
    return 0;
}
