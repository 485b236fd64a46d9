// Stands for the program's own executable where the window is not built: it carries the same version resource.
int main() { return 0; }
