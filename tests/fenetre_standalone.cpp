// Starts the Standalone application on the X display given (Xvfb in the tests)
// and checks what a user would see: a top-level window "Miravel" holding the
// 1160 × 680 editor, painted, that tells the window manager its size is fixed
// and takes it back when resized anyway; then asks it to close as a window
// manager does (WM_DELETE_WINDOW) and checks that the application quits,
// cleanly and soon.
//   fenetre_standalone <Standalone executable>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int largeurEditeur = 1160;
constexpr int hauteurEditeur = 680;
// The framework's own frame around it: a 1-pixel border and its 26-pixel title
// bar, then its notice "Audio input is muted to avoid feedback loop" above the
// editor while the input is muted (the default for an effect).
constexpr int bordure = 1;
constexpr int barreTitre = 26;
constexpr int hauteurAvis = 30;

int echec (pid_t application, const char* quoi)
{
    std::fprintf (stderr, "fenetre_standalone: %s\n", quoi);
    if (application > 0)
    {
        kill (application, SIGKILL);
        waitpid (application, nullptr, 0);
    }
    return 1;
}

// The top-level window named "Miravel", mapped; 0 if none yet.
Window trouverFenetre (Display* affichage)
{
    Window racine, parent, *enfants = nullptr;
    unsigned int nombre = 0;
    Window trouvee = 0;
    if (XQueryTree (affichage, DefaultRootWindow (affichage), &racine, &parent, &enfants, &nombre) == 0)
        return 0;
    for (unsigned int i = 0; i < nombre && trouvee == 0; ++i)
    {
        // The title as stored, whatever its encoding (the framework writes UTF-8).
        XTextProperty nom {};
        XWindowAttributes attributs;
        if (XGetWMName (affichage, enfants[i], &nom) != 0 && nom.value != nullptr)
        {
            if (nom.nitems == 7 && std::memcmp (nom.value, "Miravel", 7) == 0
                && XGetWindowAttributes (affichage, enfants[i], &attributs) != 0 && attributs.map_state == IsViewable)
                trouvee = enfants[i];
            XFree (nom.value);
        }
    }
    if (enfants != nullptr)
        XFree (enfants);
    return trouvee;
}

// Distinct colours in the editor's area (inside the border, the last 680 rows).
size_t couleurs (Display* affichage, Window fenetre, int largeur, int hauteur)
{
    XImage* image = XGetImage (affichage, fenetre, bordure, hauteur - bordure - hauteurEditeur,
                               (unsigned) (largeur - 2 * bordure), (unsigned) hauteurEditeur, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> vues;
    for (int y = 0; y < hauteurEditeur; y += 4)
        for (int x = 0; x < largeur - 2 * bordure; x += 4)
            vues.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return vues.size();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return echec (0, "usage: fenetre_standalone <Standalone executable>");

    Display* affichage = XOpenDisplay (nullptr);
    if (affichage == nullptr)
        return echec (0, "no X display");

    // A window manager owns these atoms before any application starts; the
    // framework only looks them up, so on a bare display they must exist first.
    const Atom protocoles = XInternAtom (affichage, "WM_PROTOCOLS", False);
    const Atom fermer = XInternAtom (affichage, "WM_DELETE_WINDOW", False);
    XSync (affichage, False);

    const pid_t application = fork();
    if (application == 0)
    {
        execl (argv[1], argv[1], static_cast<char*> (nullptr));
        _exit (127);
    }
    if (application < 0)
        return echec (0, "fork failed");

    // Up to 60 s for the window to appear and the editor to be painted (a loaded machine, a Debug build).
    Window fenetre = 0;
    XWindowAttributes attributs {};
    size_t vues = 0;
    for (int essai = 0; essai < 600; ++essai)
    {
        int etat = 0;
        if (waitpid (application, &etat, WNOHANG) == application)
            return echec (0, "the application ended before showing its window");
        if (fenetre == 0)
            fenetre = trouverFenetre (affichage);
        if (fenetre != 0 && XGetWindowAttributes (affichage, fenetre, &attributs) != 0
            && attributs.width > 2 * bordure && attributs.height >= hauteurEditeur + 2 * bordure
            && (vues = couleurs (affichage, fenetre, attributs.width, attributs.height)) > 50)
            break;
        usleep (100000);
    }
    if (fenetre == 0)
        return echec (application, "no window \"Miravel\" appeared");

    std::printf ("window \"Miravel\": %d x %d, %zu colours in the editor's area\n", attributs.width, attributs.height, vues);
    const int cadre = 2 * bordure + barreTitre;
    if (attributs.width != largeurEditeur + 2 * bordure
        || (attributs.height != hauteurEditeur + cadre && attributs.height != hauteurEditeur + cadre + hauteurAvis))
        return echec (application, "the window does not hold the 1160 x 680 editor");
    if (vues <= 50)
        return echec (application, "the editor's area is not painted");

    // Its size hints: minimum = maximum = its size.
    const auto tailleFixee = [&] (int largeur, int hauteur)
    {
        XSizeHints indications {};
        long fournies = 0;
        return XGetWMNormalHints (affichage, fenetre, &indications, &fournies) != 0
            && (indications.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize)
            && indications.min_width == largeur && indications.max_width == largeur
            && indications.min_height == hauteur && indications.max_height == hauteur;
    };
    if (! tailleFixee (attributs.width, attributs.height))
        return echec (application, "the window's size hints do not fix its size");
    std::printf ("size hints: fixed at %d x %d\n", attributs.width, attributs.height);

    // Resized anyway (a window manager that ignores the hints): it comes back to
    // its size, the editor's area painted to the bottom.
    const int largeur = attributs.width, hauteur = attributs.height;
    // Its size changes as the server reports them: the larger one, then its own again.
    XSelectInput (affichage, fenetre, StructureNotifyMask);
    XResizeWindow (affichage, fenetre, (unsigned) largeur + 200, (unsigned) hauteur + 150);
    XSync (affichage, False);
    bool agrandie = false, revenue = false;
    for (int essai = 0; essai < 100 && ! revenue; ++essai)
    {
        XEvent configuration {};
        while (! revenue && XCheckTypedWindowEvent (affichage, fenetre, ConfigureNotify, &configuration))
        {
            const bool sienne = configuration.xconfigure.width == largeur && configuration.xconfigure.height == hauteur;
            agrandie = agrandie || ! sienne;
            revenue = agrandie && sienne;
        }
        if (! revenue)
            usleep (100000);
    }
    if (! agrandie)
        return echec (application, "the resize did not reach the window");
    if (! revenue)
        return echec (application, "the window did not come back to the editor's size within 10 s of a resize");
    usleep (300000);
    if (XGetWindowAttributes (affichage, fenetre, &attributs) == 0 || attributs.width != largeur || attributs.height != hauteur)
        return echec (application, "the window did not keep the editor's size after a resize");
    if (! tailleFixee (largeur, hauteur))
        return echec (application, "the window's size hints no longer fix its size after a resize");
    // The last rows of the editor, where an empty band would show.
    XImage* bas = XGetImage (affichage, fenetre, bordure, hauteur - bordure - 40, (unsigned) (largeur - 2 * bordure), 40,
                             AllPlanes, ZPixmap);
    std::set<unsigned long> vuesEnBas;
    if (bas != nullptr)
    {
        for (int y = 0; y < 40; y += 2)
            for (int x = 0; x < largeur - 2 * bordure; x += 4)
                vuesEnBas.insert (XGetPixel (bas, x, y));
        XDestroyImage (bas);
    }
    if (vuesEnBas.size() <= 10)
        return echec (application, "the editor's bottom rows are not painted after a resize");
    std::printf ("resized to %d x %d: back to %d x %d, %zu colours in its last rows\n", largeur + 200, hauteur + 150,
                 largeur, hauteur, vuesEnBas.size());

    // Closed as a window manager closes it.
    XEvent evenement {};
    evenement.xclient.type = ClientMessage;
    evenement.xclient.window = fenetre;
    evenement.xclient.message_type = protocoles;
    evenement.xclient.format = 32;
    evenement.xclient.data.l[0] = (long) fermer;
    evenement.xclient.data.l[1] = CurrentTime;
    XSendEvent (affichage, fenetre, False, NoEventMask, &evenement);
    XFlush (affichage);

    for (int essai = 0; essai < 300; ++essai)
    {
        int etat = 0;
        if (waitpid (application, &etat, WNOHANG) == application)
        {
            XCloseDisplay (affichage);
            if (WIFEXITED (etat) && WEXITSTATUS (etat) == 0)
            {
                std::printf ("quit cleanly when asked\n");
                return 0;
            }
            std::fprintf (stderr, "fenetre_standalone: the application ended with status %d (signal %d)\n",
                          WIFEXITED (etat) ? WEXITSTATUS (etat) : -1, WIFSIGNALED (etat) ? WTERMSIG (etat) : 0);
            return 1;
        }
        usleep (100000);
    }
    return echec (application, "the application did not quit within 30 s of being asked");
}
