// peltaro-screen-svg FILE: writes the picture of the configuration form to FILE.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/screen_svg/screen_svg.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: peltaro-screen-svg FILE\n";
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << peltaro::screenToSvg(peltaro::formScreen());
  file.close();
  if (!file) {
    std::cerr << "peltaro-screen-svg: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
