// Keeps the Wine session of a test run alive: the clipboard and the virtual desktop end with the
// session's last process. The session script stops it by ending the Wine server.
#include <windows.h>

int main() {
    Sleep(INFINITE);
    return 0;
}
