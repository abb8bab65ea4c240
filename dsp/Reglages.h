#pragma once

// The plain settings snapshot every consumer works on, and the musical
// arithmetic they share. No dependency on the plug-in shell.
struct Reglages
{
    bool sync = true;
    int note = 3;          // 0…5 = 1/32, 1/16, 1/8, 1/4, 1/2, 1/1
    int rythme = 0;        // 0 straight, 1 dotted, 2 triplet
    float temps = 300.0f;  // ms, used when sync is off
    double tempo = 120.0;  // BPM
    float feedback = 35.0f;
    int mode = 2;          // 0 Mono, 1 Stereo, 2 Ping-Pong
    float coupeHaut = 8000.0f;
    float coupeBas = 150.0f;
    float modulation = 10.0f;
    float drive = 0.0f;
    float ducking = 0.0f;
    float largeur = 100.0f;
    float mix = 25.0f;
    float sortie = 0.0f;   // dB

    // Echo time in seconds, 0.003 … 6.
    double tempsRetard() const;
};

namespace korvane
{
inline constexpr double tempsParNote[6] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0 };
inline constexpr double facteurParRythme[3] = { 1.0, 1.5, 0.6666666666666666 };
} // namespace korvane

// Note value (index 0…5) and rhythm (0…2) whose length is closest to `ms`
// at `tempo`, measured as a ratio.
void noteLaPlusProche (double ms, double tempo, int& note, int& rythme);

// The tempo the note times are computed with: 20 … 999 BPM, 120 when not a number.
double tempoUtilise (double tempo) noexcept;
