// A host program that knows nothing of the machine: it never takes its slot and exits with 3.
int main() {
    return 3;
}
