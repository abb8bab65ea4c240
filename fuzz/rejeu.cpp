// Replays a fuzz target on files, without libFuzzer: every file named, and every
// file of every folder named, goes through LLVMFuzzerTestOneInput once. Built
// with the ordinary compiler and run as a test, so that the seeds and every
// input that ever failed keep passing. A target's own check aborts; an empty
// replay fails too (a moved folder must not pass silently).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);

namespace
{
bool rejouer (const std::filesystem::path& fichier)
{
    std::ifstream flux (fichier, std::ios::binary);
    if (! flux)
        return false;
    const std::vector<char> octets ((std::istreambuf_iterator<char> (flux)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (octets.data()), octets.size());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    int rejoues = 0;

    for (int i = 1; i < argc; ++i)
    {
        std::error_code erreur;
        std::vector<fs::path> fichiers;
        if (fs::is_directory (argv[i], erreur))
        {
            for (const auto& entree : fs::directory_iterator (argv[i]))
                if (entree.is_regular_file())
                    fichiers.push_back (entree.path());
        }
        else if (fs::is_regular_file (argv[i], erreur))
            fichiers.push_back (argv[i]);
        else
        {
            std::fprintf (stderr, "rejeu: %s: no such file or folder\n", argv[i]);
            return 1;
        }

        for (const auto& f : fichiers)
        {
            if (! rejouer (f))
            {
                std::fprintf (stderr, "rejeu: cannot read %s\n", f.c_str());
                return 1;
            }
            ++rejoues;
        }
    }

    std::printf ("rejeu: %d inputs replayed\n", rejoues);
    return rejoues > 0 ? 0 : 1;
}
