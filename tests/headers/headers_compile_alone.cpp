// The work happens at compile time: every header is included alone by its own translation unit.
int main() { return 0; }
