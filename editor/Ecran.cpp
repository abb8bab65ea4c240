#include "editor/Ecran.h"

#include "dsp/FiltreSvf.h"
#include "editor/Palette.h"
#include "editor/Textes.h"

#include <algorithm>
#include <cmath>

using korvane::textes::entier;
using korvane::textes::policeLibelle;
using korvane::textes::policeMono;
using korvane::textes::policeTexte;
using korvane::textes::texteDuree;
using korvane::textes::texteNombre;
using korvane::textes::texteNote;
using korvane::textes::utf8;

namespace
{
constexpr float toleranceDucking = 0.05f;  // dB: below this the ghost outlines would not move a pixel

// NaN equals NaN here: a parameter stuck on NaN must not repaint the panel on every tick.
template <typename T>
bool meme (T a, T b) noexcept
{
    return a == b || (a != a && b != b);
}

bool memesReglages (const Reglages& a, const Reglages& b) noexcept
{
    return a.sync == b.sync && a.note == b.note && a.rythme == b.rythme && meme (a.temps, b.temps)
        && meme (a.tempo, b.tempo) && meme (a.feedback, b.feedback) && a.mode == b.mode
        && meme (a.coupeHaut, b.coupeHaut) && meme (a.coupeBas, b.coupeBas) && meme (a.ducking, b.ducking)
        && meme (a.largeur, b.largeur) && meme (a.mix, b.mix);
}

// A filter magnitude the diagram can use: a broken setting draws as an open filter.
double gainSain (double g) noexcept
{
    return std::isfinite (g) && g >= 0.0 ? std::min (g, 1.0e3) : 1.0;
}

double decibels (double a) noexcept
{
    return 20.0 * std::log10 (a + 1e-12);
}

float positive (float v) noexcept
{
    return std::isfinite (v) && v > 0.0f ? v : 0.0f;
}

// The tempo the engine works with when the published one is not a number.
double tempoAffichable (double tempo) noexcept
{
    return std::isfinite (tempo) ? tempo : 120.0;
}
} // namespace

DelaiEditor::Ecran::Ecran (DelaiProcessor& p) : processeur (&p)
{
    setTooltip (utf8 (korvane::textes::aide::ecran));
}

DelaiEditor::Ecran::~Ecran() = default;

void DelaiEditor::Ecran::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const float hautDefilement = std::max (H - 144.0f, 0.0f);

    zoneTitre = { 16.0f, 10.0f, 690.0f, H - 20.0f };
    zoneSchema = { 42.0f, 68.0f, 660.0f, H - 98.0f };
    zoneDirect = { 758.0f, 68.0f, W - 774.0f, H - 98.0f };
    zoneDefilement = { 758.0f, 68.0f, W - 774.0f, hautDefilement };
    zoneDucking = { 758.0f, hautDefilement + 86.0f, W - 774.0f, 28.0f };
}

double DelaiEditor::Ecran::frequence() const noexcept
{
    const double sr = processeur->frequencePreparee.load();
    return std::isfinite (sr) && sr > 0.0 ? sr : 48000.0;
}

float DelaiEditor::Ecran::ducking() const noexcept
{
    const float r = processeur->moteur.reductionDucking();
    return std::isfinite (r) ? r : 0.0f;
}

bool DelaiEditor::Ecran::actualiser()
{
    const Reglages r = processeur->lireReglages();
    const int position = processeur->positionHistorique.load (std::memory_order_relaxed);
    const float d = ducking();

    const bool inchange = position == positionVue && memesReglages (r, reglagesVus)
                       && std::abs (d - duckingVu) <= toleranceDucking;

    positionVue = position;
    reglagesVus = r;
    duckingVu = d;

    if (inchange)
        return false;

    repaint();
    return true;
}

void DelaiEditor::Ecran::paint (juce::Graphics& g)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    if (W < 1.0f || H < 1.0f)
        return;

    g.setGradientFill (juce::ColourGradient (pal.ecranHaut, 0.0f, 0.0f, pal.ecranBas, 0.0f, H, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);
    g.setColour (pal.surfaceCreuse);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (W - 1.0f, 0.0f), std::max (H - 1.0f, 0.0f), 10.0f, 1.0f);

    dessinerSchema (g, processeur->lireReglages());

    if (! dessinerDirect (g))
        dessinerIndication (g);
}

void DelaiEditor::Ecran::dessinerSchema (juce::Graphics& g, const Reglages& s)
{
    const auto& pal = korvane::theme::paletteCourante();

    const double fb = std::isfinite (s.feedback) ? std::clamp (s.feedback / 100.0, 0.0, 10.0) : 0.0;
    const double d = s.tempsRetard();
    const double sr = frequence();
    const double g1 = gainSain (reponseFiltres (1000.0, s.coupeBas, s.coupeHaut, sr));
    const double g6 = gainSain (reponseFiltres (6000.0, s.coupeBas, s.coupeHaut, sr));
    const bool mono = s.mode == 0;

    const auto gain = [&] (int k) { return k == 0 ? 1.0 : std::pow (g1, k) * std::pow (fb, k - 1); };

    int nbEchos = 4;
    for (int k = 5; k <= 16; ++k)
    {
        if (decibels (gain (k)) < -60.0)
            break;
        nbEchos = k;
    }

    const auto& zs = zoneSchema;
    const float p = (zs.getWidth() - 20.0f) / ((float) nbEchos + 0.55f);
    const auto x = [&] (int k) { return zs.getX() + 10.0f + (float) k * p; };
    const float yc = zs.getY() + zs.getHeight() / 2.0f;
    const float L = std::max (zs.getHeight() / 2.0f - 3.0f, 0.0f);
    const float b = juce::jlimit (3.0f, 16.0f, p * 0.3f);

    // Title row: the echo time as the user set it, then its other reading.
    const juce::String titre = s.sync ? texteNote (s.note, s.rythme) : texteDuree (d * 1000.0);
    const auto policeTitre = policeTexte (23.0f, true);
    const float largeurTitre = policeTitre.getStringWidthFloat (titre);
    g.setColour (pal.texteAccent);
    g.setFont (policeTitre);
    g.drawText (titre, juce::Rectangle<float> (16.0f, 12.0f, 690.0f, 28.0f), juce::Justification::centredLeft, false);

    const int tempo = entier (tempoAffichable (s.tempo));
    juce::String sousTitre;
    if (s.sync)
    {
        sousTitre = texteDuree (d * 1000.0) + utf8 (u8" · ") + juce::String (tempo) + " BPM";
        if (! processeur->tempoHoteConnu.load (std::memory_order_relaxed))
            sousTitre << utf8 (u8" (par défaut)");
    }
    else
    {
        int note = 3, rythme = 0;
        noteLaPlusProche (d * 1000.0, s.tempo, note, rythme);
        sousTitre = utf8 (u8"≈ ") + texteNote (note, rythme) + utf8 (u8" à ") + juce::String (tempo) + " BPM";
    }
    const float xSousTitre = 16.0f + largeurTitre + 14.0f;
    g.setColour (pal.texteSecondaire);
    g.setFont (policeMono (13.0f, false));
    g.drawText (sousTitre, juce::Rectangle<float> (xSousTitre, 14.0f, std::max (16.0f + 690.0f - xSousTitre, 0.0f), 28.0f),
                juce::Justification::centredLeft, false);

    const char* legendeMode = s.mode == 2 ? u8"PING-PONG · gauche, droite, gauche…"
                            : mono        ? u8"MONO · les échos au centre"
                                          : u8"STEREO · chaque côté garde ses échos";
    g.setColour (pal.texteDiscret);
    g.setFont (policeTexte (11.5f, true));
    g.drawText (utf8 (legendeMode), juce::Rectangle<float> (16.0f, 12.0f, 688.0f, 28.0f),
                juce::Justification::centredRight, false);

    juce::Rectangle<float> rangee (16.0f, 46.0f, 690.0f, 14.0f);
    ajouterLegende (g, rangee, pal.grisEcran, "le son", false);
    ajouterLegende (g, rangee, pal.accent, utf8 (u8"ses échos (plus sombres à chaque passage)"), false);
    ajouterLegende (g, rangee, pal.accent.withAlpha ((juce::uint8) 0xb2), utf8 (u8"retiré par le Ducking"), true);

    if (fb >= 1.0)
    {
        g.setColour (pal.texteAccent);
        g.setFont (policeTexte (11.0f, true));
        g.drawText (utf8 (u8"Feedback ≥ 100 % : la saturation tient les échos"),
                    juce::Rectangle<float> (16.0f, 46.0f, 688.0f, 14.0f), juce::Justification::centredRight, false);
    }

    g.setColour (pal.voileAccentFort);
    g.fillRect (zs.getX(), std::round (yc), zs.getWidth(), 1.0f);
    g.setColour (pal.voileAccent);
    g.fillRect (zs.getX(), std::round (zs.getY()), zs.getWidth(), 1.0f);
    g.fillRect (zs.getX(), std::round (zs.getBottom()), zs.getWidth(), 1.0f);

    g.setColour (pal.texteEcran1);
    g.setFont (policeLibelle (9.5f));
    const auto lettre = [&] (const char* texte, float y)
    {
        g.drawText (texte, juce::Rectangle<float> (zs.getX() - 24.0f, y, 16.0f, 14.0f), juce::Justification::centred, false);
    };
    if (mono)
        lettre ("M", yc - 7.0f);
    else
    {
        lettre ("G", yc - L / 2.0f - 7.0f);
        lettre ("D", yc + L / 2.0f - 7.0f);
    }

    // Time axis: as many labels as fit, always starting at the sound.
    const int pas = p >= 46.0f ? 1 : p >= 23.0f ? 2 : p >= 12.0f ? 4 : 8;
    g.setFont (policeTexte (10.0f, false));
    for (int k = 0; k <= nbEchos; k += pas)
    {
        g.setColour (pal.voileAccent);
        g.fillRect (std::round (x (k)), zs.getBottom(), 1.0f, 4.0f);
        g.setColour (pal.texteEcran3);
        g.drawText (k == 0 ? juce::String ("0") : texteDuree ((double) k * d * 1000.0),
                    juce::Rectangle<float> (x (k) - 30.0f, zs.getBottom() + 5.0f, 60.0f, 12.0f),
                    juce::Justification::centred, false);
    }

    const double assombrissement = -20.0 * std::log10 (g6 / std::max (g1, 1e-9) + 1e-12) / 30.0;
    const double w = std::isfinite (s.largeur) ? std::clamp (s.largeur / 100.0, 0.0, 1.0) : 1.0;
    const float r = ducking();

    for (int k = 0; k <= nbEchos; ++k)
    {
        Barre barre;
        barre.k = k;
        barre.x = x (k);
        barre.largeur = b;
        barre.niveau = (float) std::min (decibels (gain (k)), 0.0);
        barre.couleur = k == 0 ? pal.grisEcran
                               : pal.accent.interpolatedWith (pal.accentSombre,
                                                              (float) std::clamp ((double) k * assombrissement, 0.0, 0.85));
        barre.yc = yc;
        barre.hauteurVoie = L;
        barre.reduction = r;

        if (mono)
        {
            dessinerBarre (g, barre, 1.0f, Voie::centre);
            continue;
        }

        float haut = 1.0f, bas = 1.0f;
        if (s.mode == 2 && k >= 1)
        {
            const auto fort = (float) ((1.0 + w) / 2.0), faible = (float) ((1.0 - w) / 2.0);
            haut = k % 2 == 1 ? fort : faible;
            bas = k % 2 == 1 ? faible : fort;
        }
        dessinerBarre (g, barre, haut, Voie::haut);
        dessinerBarre (g, barre, bas, Voie::bas);
    }
}

void DelaiEditor::Ecran::dessinerBarre (juce::Graphics& g, const Barre& barre, float gainVoie, Voie voie)
{
    if (! (gainVoie > 0.0001f))
        return;

    auto c = barre.couleur;
    if (gainVoie < 0.5f)
        c = c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * 0.45f)));

    const float e = 20.0f * std::log10 (gainVoie) + barre.niveau;
    const float f = barre.k == 0 ? e : e - barre.reduction;
    const float L = barre.hauteurVoie;
    const float hf = L * juce::jlimit (0.0f, 1.0f, (f + 60.0f) / 60.0f);
    const float he = L * juce::jlimit (0.0f, 1.0f, (e + 60.0f) / 60.0f);
    const float b = barre.largeur;
    const float xl = barre.x - b / 2.0f;
    const float yc = barre.yc;
    const float coin = std::min (b / 2.0f, 3.0f);

    if (hf > 0.0f)
    {
        g.setColour (c);
        if (voie == Voie::centre)
            g.fillRoundedRectangle (xl, yc - hf, b, 2.0f * hf, coin);
        else if (voie == Voie::haut)
            g.fillRoundedRectangle (xl, yc - 2.0f - hf, b, hf, coin);
        else
            g.fillRoundedRectangle (xl, yc + 2.0f, b, hf, coin);
    }

    // The ghost: what the ducking takes away right now.
    if (he - hf > 0.5f)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0xb2));
        const float lg = std::max (b - 1.0f, 0.0f);
        if (voie == Voie::centre)
            g.drawRoundedRectangle (xl + 0.5f, yc - he + 0.5f, lg, std::max (2.0f * he - 1.0f, 0.0f), coin, 1.0f);
        else if (voie == Voie::haut)
            g.drawRoundedRectangle (xl + 0.5f, yc - 2.0f - he + 0.5f, lg, std::max (he - 1.0f, 0.0f), coin, 1.0f);
        else
            g.drawRoundedRectangle (xl + 0.5f, yc + 2.0f + 0.5f, lg, std::max (he - 1.0f, 0.0f), coin, 1.0f);
    }
}

void DelaiEditor::Ecran::ajouterLegende (juce::Graphics& g, juce::Rectangle<float>& rangee, juce::Colour pastille,
                                         const juce::String& texte, bool contourSeul)
{
    const auto& pal = korvane::theme::paletteCourante();
    const float y = rangee.getCentreY() - 4.0f;

    g.setColour (pastille);
    if (contourSeul)
        g.drawRoundedRectangle (rangee.getX() + 0.5f, y + 0.5f, 7.0f, 7.0f, 2.0f, 1.0f);
    else
        g.fillRoundedRectangle (rangee.getX(), y, 8.0f, 8.0f, 2.0f);

    const auto police = policeTexte (11.0f, false);
    g.setColour (pal.texteSecondaire);
    g.setFont (police);
    g.drawText (texte,
                juce::Rectangle<float> (rangee.getX() + 13.0f, rangee.getY(), std::max (rangee.getWidth() - 13.0f, 0.0f),
                                        rangee.getHeight()),
                juce::Justification::centredLeft, true);

    const float avance = std::min (rangee.getWidth(), police.getStringWidthFloat (texte) + 29.0f);
    rangee.removeFromLeft (std::max (avance, 0.0f));
}

bool DelaiEditor::Ecran::dessinerDirect (juce::Graphics& g)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto& zd = zoneDefilement;
    const auto& zk = zoneDucking;
    const float T = zd.getY(), Hd = zd.getHeight();
    const auto yNiveau = [&] (float v) { return T + Hd - Hd * juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f); };

    const auto policeGraduation = policeTexte (10.0f, false);
    g.setFont (policeGraduation);
    for (int v : { 0, -20, -40, -60 })
    {
        const float y = yNiveau ((float) v);
        g.setColour (v == 0 ? pal.voileAccentFort : pal.voileAccent);
        g.fillRect (zd.getX(), std::round (y), zd.getWidth(), 1.0f);
        g.setColour (pal.texteEcran2);
        g.drawText (v == 0 ? juce::String ("0") : utf8 (u8"−") + juce::String (-v),
                    juce::Rectangle<float> (zd.getX() - 40.0f, y - 7.0f, 34.0f, 13.0f), juce::Justification::centredRight,
                    false);
    }

    g.setColour (pal.texteEcran1);
    g.setFont (policeLibelle (9.0f));
    g.drawText (utf8 (u8"EN DIRECT : LA VOIX ET SES ÉCHOS"), juce::Rectangle<float> (zd.getX(), T - 15.0f, zd.getWidth(), 12.0f),
                juce::Justification::centredLeft, false);

    g.setColour (pal.voileAccentFort);
    g.fillRect (zk.getX(), std::round (zk.getY()), zk.getWidth(), 1.0f);
    g.setColour (pal.voileAccent);
    g.fillRect (zk.getX(), std::round (zk.getBottom()), zk.getWidth(), 1.0f);
    g.setColour (pal.texteEcran2);
    g.setFont (policeGraduation);
    g.drawText ("0", juce::Rectangle<float> (zd.getX() - 40.0f, zk.getY() - 7.0f, 34.0f, 13.0f),
                juce::Justification::centredRight, false);
    g.drawText (utf8 (u8"−24"), juce::Rectangle<float> (zd.getX() - 40.0f, zk.getBottom() - 7.0f, 34.0f, 13.0f),
                juce::Justification::centredRight, false);
    g.setColour (pal.texteEcran1);
    g.setFont (policeLibelle (9.0f));
    g.drawText ("DUCKING", juce::Rectangle<float> (zd.getX(), zk.getY() - 15.0f, 120.0f, 12.0f),
                juce::Justification::centredLeft, false);

    const float r = ducking();
    const bool reduit = r > toleranceDucking;
    g.setColour (reduit ? pal.accentFonce : pal.texteDiscret);
    g.setFont (policeMono (11.0f, true));
    g.drawText (reduit ? utf8 (u8"−") + texteNombre (r, 1) + " dB" : juce::String ("0,0 dB"),
                juce::Rectangle<float> (zd.getX(), zk.getY() - 16.0f, zd.getWidth(), 13.0f),
                juce::Justification::centredRight, false);

    // Columns: the newest point at the right edge, one pixel per 10 ms.
    const int N = std::max (0, (int) zd.getWidth());
    const int P = processeur->positionHistorique.load (std::memory_order_relaxed);
    constexpr int masque = DelaiProcessor::taillePointsHistorique - 1;

    colonnesEntree.clear();
    colonnesEchos.clear();
    colonnesDucking.clear();
    colonnesEntree.ensureStorageAllocated (N);
    colonnesEchos.ensureStorageAllocated (N);
    colonnesDucking.ensureStorageAllocated (N);

    const float bas = zd.getBottom();
    float plusFort = 0.0f;

    for (int i = 0; i < N; ++i)
    {
        const long long j = (long long) P - N + i;
        if (j < 0)
            continue;
        const auto m = (size_t) (j & masque);

        const float e = positive (processeur->historiqueEntree[m].load (std::memory_order_relaxed));
        const float u = positive (processeur->historiqueEchos[m].load (std::memory_order_relaxed));
        const float z = positive (processeur->historiqueDucking[m].load (std::memory_order_relaxed));
        plusFort = std::max ({ plusFort, e, u });

        const float xc = zd.getX() + (float) i;
        const auto colonne = [&] (float niveau, juce::RectangleList<float>& liste)
        {
            const float db = 20.0f * std::log10 (niveau + 1e-9f);
            if (db > -60.0f)
            {
                const float y = yNiveau (db);
                liste.addWithoutMerging ({ xc, y, 1.0f, bas - y });
            }
        };
        colonne (e, colonnesEntree);
        colonne (u, colonnesEchos);

        if (z > toleranceDucking)
            colonnesDucking.addWithoutMerging ({ xc, zk.getY(), 1.0f, std::min (z, 24.0f) / 24.0f * zk.getHeight() });
    }

    g.setColour (pal.grisEcran.withAlpha ((juce::uint8) 0x52));
    g.fillRectList (colonnesEntree);
    g.setColour (pal.accent.withAlpha ((juce::uint8) 0xcc));
    g.fillRectList (colonnesEchos);
    g.setColour (pal.accent.withAlpha ((juce::uint8) 0xd9));
    g.fillRectList (colonnesDucking);

    return plusFort > 1e-5f;
}

void DelaiEditor::Ecran::dessinerIndication (juce::Graphics& g)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto texte = utf8 (u8"Joue ta piste : la voix et ses échos défilent ici.");
    const auto police = policeTexte (12.5f, false);

    const float w = std::max (0.0f, std::min (zoneDirect.getWidth() - 8.0f, police.getStringWidthFloat (texte) + 32.0f));
    const float x = zoneDefilement.getCentreX() - w / 2.0f;
    const float y = zoneDefilement.getCentreY() - 14.0f;

    g.setColour (pal.ecranHaut);
    g.fillRoundedRectangle (x, y, w, 28.0f, 14.0f);
    g.setColour (pal.contour);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), 27.0f, 14.0f, 1.0f);

    g.setColour (pal.texteSecondaire);
    g.setFont (police);
    g.drawFittedText (texte, juce::Rectangle<int> (juce::roundToInt (x) + 10, juce::roundToInt (y),
                                                   std::max (juce::roundToInt (w) - 20, 0), 28),
                      juce::Justification::centred, 1, 0.8f);
}
