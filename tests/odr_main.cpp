// The program that links all of both daemons' libraries for the ODR check: it only has to link.
int main() { return 0; }
