// main.cpp: process entry; the start-up order lives here, the command loop in uci.cpp.
int main() { return 0; }
