// The benchmark's reference for start-up time and memory: a minimal C++
// program that writes one line to the terminal and ends.
#include <iostream>

int main() {
    std::cout << "MINIMAL PROGRAM" << std::endl;
}
