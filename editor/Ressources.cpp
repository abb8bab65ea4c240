#include "editor/Ressources.h"

#include <RessourcesBinaires.h>

namespace korvane::ressources
{
const unsigned char* const fond = reinterpret_cast<const unsigned char*> (korvane_binaires::fond_jpg);
const std::size_t fondTaille = (std::size_t) korvane_binaires::fond_jpgSize;
} // namespace korvane::ressources
