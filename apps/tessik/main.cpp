// Placeholder until the program's library lands.
int main() { return 0; }
