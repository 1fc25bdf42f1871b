#include "travoline_orlumo/addresses.hpp"
#include "travoline_orlumo/main.hpp"

int main(int argc, char** argv) { return travoline_orlumo::main(argc, argv, travoline_orlumo::addresses::built()); }
