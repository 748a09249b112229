/* The least a Windows program can do: what starting one under wine costs. */
int main(void) { return 0; }
