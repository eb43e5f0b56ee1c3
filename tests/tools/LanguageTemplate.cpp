// Writes the language template "Export.vnl" of the whole parameter tree into
// a folder: every caption, option text and dialog text a language file can
// translate, one line each, as the Configuration page's export action
// writes it.
//   language_template FOLDER [LANGUAGE]
// With LANGUAGE (a built-in language's name, or a file of FOLDER) the
// template carries that language's translations, as after choosing it.
#include <cstdio>
#include <exception>

#include "walkers/WalkersTestSupport.h"

using namespace velorin;

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: language_template FOLDER [LANGUAGE]\n");
        return 2;
    }
    try {
        WalkedTree t;
        ParSet& s = t.parSet();
        if (argc == 3) s.loadTranslation(argv[1], argv[2]);
        return s.exportTranslation(argv[1], nullptr) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "language_template: %s\n", e.what());
        return 1;
    }
}
