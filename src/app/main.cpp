#include "shell/startup.hpp"

int main() { return veyra::run_launcher(); }
