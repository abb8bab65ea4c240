#include "editor/Palette.h"

namespace korvane::theme
{
const Palette paletteClaire {
    juce::Colour (0xfff4f3f8u), // fondFenetre
    juce::Colour (0xffffffffu), // surface
    juce::Colour (0xffdddbe6u), // surfaceCreuse
    juce::Colour (0xffd0cddcu), // contour
    juce::Colour (0xffeeedf4u), // surfaceSurvol
    juce::Colour (0xff17151fu), // texte
    juce::Colour (0xff4b485eu), // texteSecondaire
    juce::Colour (0xff6d6a80u), // texteDiscret
    juce::Colour (0xff6d6a80u), // texteEcran1
    juce::Colour (0xff6d6a80u), // texteEcran2
    juce::Colour (0xff6d6a80u), // texteEcran3
    juce::Colour (0xffb7b4c6u), // graduation
    juce::Colour (0xffad650au), // ambre
    juce::Colour (0xff985806u), // ambre2
    juce::Colour (0xffffffffu), // fondHaut
    juce::Colour (0xfffaf9fcu), // fondBas
    juce::Colour (0xfffdfdffu), // ecranHaut
    juce::Colour (0xfff6f5fau), // ecranBas
    juce::Colour (0x22862b38u), // voileAccent
    juce::Colour (0x4a862b38u), // voileAccentFort
    juce::Colour (0xff8e899au), // grisEcran
    juce::Colour (0xffe6e4eeu), // pisteBouton
    juce::Colour (0xff7a3440u), // accentSombre
    juce::Colour (0xffe8645au), // accent
    juce::Colour (0xfff2988cu), // accentClair
    juce::Colour (0xffb4304au), // accentFonce
    juce::Colour (0xffb4304au), // texteAccent
    juce::Colour (0xffb4304au), // accentFonce2
    juce::Colour (0xffffc9bdu), // degradeActifHaut
    juce::Colour (0xffe8566au), // degradeActifBas
    juce::Colour (0xff1c0a0cu), // texteSurAccent
    juce::Colour (0x33ffffffu), // reflet
    juce::Colour (0xffd6d4dfu), // pastilleEteinte
    juce::Colour (0x332a2640u), // ombreBouton
    juce::Colour (0xffffffffu), // corpsHaut
    juce::Colour (0xffd3d1dcu), // corpsBas
    juce::Colour (0x1a000000u), // strie
    juce::Colour (0x08000000u), // strieAlternee
    juce::Colour (0x382a2640u), // bordCapuchon
    juce::Colour (0xffffffffu), // capuchonClair
    juce::Colour (0xffe1dfe9u), // capuchonSombre
    juce::Colour (0xbfffffffu), // refletCapuchon
    juce::Colour (0x1f000000u), // ombreAiguille
    juce::Colour (0xff4b485eu), // aiguilleRepos
    juce::Colour (0xff000000u), // aiguilleMelange
    0.12f, // aiguilleProportion
    juce::Colour (0x00ffffffu), // refletCarte
    juce::Colour (0xffe3e1eau), // rainure
    juce::Colour (0xffe3e1eau), // rainureHorizontale
    juce::Colour (0x00ffffffu), // rainureClaire
    juce::Colour (0xff0b1220u), // logoTexte
    juce::Colour (0xfff47a6eu), // logoHaut
    juce::Colour (0xffb4304au), // logoBas
};

const Palette paletteSombre {
    juce::Colour (0xff0a0808u), // fondFenetre
    juce::Colour (0xff161011u), // surface
    juce::Colour (0xff2a1f20u), // surfaceCreuse
    juce::Colour (0xff3c2c2eu), // contour
    juce::Colour (0xff3c2c2eu), // surfaceSurvol
    juce::Colour (0xfff3ecebu), // texte
    juce::Colour (0xffd2c3c1u), // texteSecondaire
    juce::Colour (0x8cf3ecebu), // texteDiscret
    juce::Colour (0x99f3ecebu), // texteEcran1
    juce::Colour (0x73f3ecebu), // texteEcran2
    juce::Colour (0x8cf3ecebu), // texteEcran3
    juce::Colour (0x80f3ecebu), // graduation
    juce::Colour (0xfff59e0bu), // ambre
    juce::Colour (0xfff59e0bu), // ambre2
    juce::Colour (0xff1c1515u), // fondHaut
    juce::Colour (0xff0e0b0bu), // fondBas
    juce::Colour (0xff140e0eu), // ecranHaut
    juce::Colour (0xff060404u), // ecranBas
    juce::Colour (0x17ff9f8fu), // voileAccent
    juce::Colour (0x30ff9f8fu), // voileAccentFort
    juce::Colour (0xffa9a09eu), // grisEcran
    juce::Colour (0xff2a2021u), // pisteBouton
    juce::Colour (0xff7a3440u), // accentSombre
    juce::Colour (0xffff7f72u), // accent
    juce::Colour (0xffffc9bdu), // accentClair
    juce::Colour (0xffff7f72u), // accentFonce
    juce::Colour (0xffffc9bdu), // texteAccent
    juce::Colour (0xffffc9bdu), // accentFonce2
    juce::Colour (0xffffc9bdu), // degradeActifHaut
    juce::Colour (0xffe8566au), // degradeActifBas
    juce::Colour (0xff1c0a0cu), // texteSurAccent
    juce::Colour (0x26ffffffu), // reflet
    juce::Colour (0xff3a2a2cu), // pastilleEteinte
    juce::Colour (0x73000000u), // ombreBouton
    juce::Colour (0xff403536u), // corpsHaut
    juce::Colour (0xff070505u), // corpsBas
    juce::Colour (0x1cffffffu), // strie
    juce::Colour (0x08ffffffu), // strieAlternee
    juce::Colour (0xb2000000u), // bordCapuchon
    juce::Colour (0xff4a3e3fu), // capuchonClair
    juce::Colour (0xff100c0cu), // capuchonSombre
    juce::Colour (0x14ffffffu), // refletCapuchon
    juce::Colour (0x80000000u), // ombreAiguille
    juce::Colour (0xfff6f0efu), // aiguilleRepos
    juce::Colour (0xffffffffu), // aiguilleMelange
    0.45f, // aiguilleProportion
    juce::Colour (0x0fffffffu), // refletCarte
    juce::Colour (0x8c000000u), // rainure
    juce::Colour (0x73000000u), // rainureHorizontale
    juce::Colour (0x0dffffffu), // rainureClaire
    juce::Colour (0xffffffffu), // logoTexte
    juce::Colour (0xffffc9bdu), // logoHaut
    juce::Colour (0xffe8566au), // logoBas
};

namespace
{
const Palette* courante = &paletteSombre;
}

const Palette& paletteCourante() noexcept { return *courante; }

void choisirPalette (const Palette& palette) noexcept { courante = &palette; }
}
