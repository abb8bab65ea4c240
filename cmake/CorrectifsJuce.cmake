# JUCE 7.0.5's plug-in wrappers read the host's saved state before the plug-in
# sees it, and trust it in two places:
#  - VST3: the size of the wrapper's own trailer ("JUCEPrivateData") is taken
#    from the data unchecked, so a damaged state wraps the remaining size around
#    and reads far outside the buffer; the trailer itself goes to
#    ValueTree::readFromData, which can loop for billions of iterations or
#    allocate gigabytes on a few hostile bytes.
#  - LV2: the decimal length in front of the base64 text sizes the buffer
#    unchecked; "-1." makes the allocation fail and the decoder write through a
#    null pointer.
# The VST3 wrapper also calls the host back from inside the host's own calls
# (restartComponent from setComponentState), which freezes hosts that hold a
# lock around those calls (Ardour 7.3 on every preset): its restarts wait for
# the message loop.
# The LV2 wrapper also copies every audio input port unchecked on the audio
# thread: an input a host leaves unconnected crashes the plug-in.
# On the audio thread the VST3 wrapper copies a channel mapping (with its
# std::vector) for every block it processes: an allocation per block. And it
# never marks choice parameters as lists, so hosts show them as sliders and
# interpolate their automation.
#
# The wrappers (and the VST3 hosting code, which shares juce_VST3Common.h with
# the wrapper: both must compile the same copy) are built from copies of
# Debian's sources mended here at configure time. A text that does not match
# stops the configure, naming the file and the text; MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE
# builds JUCE as it is instead, and the tests of the mends are skipped.
#
# Also usable without the JUCE targets (tests/correctifs_refuses.cmake):
# MIRAVEL_MODULES_JUCE names the modules folder, nothing is wired.

option(MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE
    "When JUCE's sources differ from what the mends expect, build its wrappers unmended instead of stopping" OFF)

if(NOT MIRAVEL_MODULES_JUCE)
    get_target_property(miravel_sources_vst3 juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER miravel_sources_vst3 INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    if(NOT miravel_sources_vst3)
        message(FATAL_ERROR "JUCE's VST3 wrapper not found among juce_audio_plugin_client_VST3's sources")
    endif()
    get_filename_component(MIRAVEL_MODULES_JUCE "${miravel_sources_vst3}" DIRECTORY)
    get_filename_component(MIRAVEL_MODULES_JUCE "${MIRAVEL_MODULES_JUCE}" DIRECTORY)
endif()
set(MIRAVEL_JUCE_CORRIGE_DOSSIER "${CMAKE_BINARY_DIR}/juce_corrige")
set_property(GLOBAL PROPERTY MIRAVEL_CORRECTIFS_ECHECS "")
set_property(GLOBAL PROPERTY MIRAVEL_CORRECTIFS_CLES "")

# miravel_corriger(<key> <file under the modules folder> <copy> [<text> <replacement>]...)
# Reads the original (a configure dependency: a new JUCE configures again),
# applies every replacement and keeps the result; a text not found is recorded.
function(miravel_corriger cle original copie)
    set(chemin "${MIRAVEL_MODULES_JUCE}/${original}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${chemin}")
    if(NOT EXISTS "${chemin}")
        set_property(GLOBAL APPEND_STRING PROPERTY MIRAVEL_CORRECTIFS_ECHECS "\n  ${chemin}: file not found\n")
        return()
    endif()
    file(READ "${chemin}" texte)
    set(i 3)
    while(i LESS ARGC)
        math(EXPR j "${i} + 1")
        string(FIND "${texte}" "${ARGV${i}}" trouve)
        if(trouve EQUAL -1)
            set_property(GLOBAL APPEND_STRING PROPERTY MIRAVEL_CORRECTIFS_ECHECS
                "\n  ${chemin} does not contain the text:\n${ARGV${i}}\n")
        else()
            string(REPLACE "${ARGV${i}}" "${ARGV${j}}" texte "${texte}")
        endif()
        math(EXPR i "${i} + 2")
    endwhile()
    set_property(GLOBAL PROPERTY MIRAVEL_CORRIGE_TEXTE_${cle} "${texte}")
    set_property(GLOBAL PROPERTY MIRAVEL_CORRIGE_COPIE_${cle} "${MIRAVEL_JUCE_CORRIGE_DOSSIER}/${copie}")
    set_property(GLOBAL APPEND PROPERTY MIRAVEL_CORRECTIFS_CLES ${cle})
endfunction()

# Writes a file only when its content changes, so that a configure recompiles nothing.
function(miravel_ecrire_si_change fichier texte)
    if(EXISTS "${fichier}")
        file(READ "${fichier}" ancien)
        if("${ancien}" STREQUAL "${texte}")
            return()
        endif()
    endif()
    file(WRITE "${fichier}" "${texte}")
endfunction()

set(miravel_vst3 "${MIRAVEL_JUCE_CORRIGE_DOSSIER}/VST3")

# The channel mapping, by reference; and a restart that always waits for the
# message loop, never runs inside the call that asked for it.
miravel_corriger(commun juce_audio_processors/format_types/juce_VST3Common.h VST3/juce_VST3Common.h
"            const auto mapping = map[busIndex];"
"            const auto& mapping = map[busIndex];   // a copy would allocate on the audio thread"
"private:
    void handleAsyncUpdate() override
    {
        listener.restartComponentOnMessageThread (flags.exchange (0));"
"    // From the message loop only, once the current call has returned: a host may
    // hold its own locks around the call it is making into the plug-in.
    void restartLater (int32 newFlags)
    {
        if (newFlags == 0)
            return;

        flags.fetch_or (newFlags);
        triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        listener.restartComponentOnMessageThread (flags.exchange (0));")

# The hosting code: unchanged, but copied next to the mended header, which its
# "juce_VST3Common.h" then finds first.
miravel_corriger(hote juce_audio_processors/format_types/juce_VST3PluginFormat.cpp VST3/juce_VST3PluginFormat.cpp
"#include \"juce_VST3Common.h\""
"#include \"juce_VST3Common.h\"")
miravel_corriger(processeurs juce_audio_processors/juce_audio_processors.cpp processeurs/juce_audio_processors.cpp
"#include \"format_types/juce_VST3PluginFormat.cpp\""
"#include \"../VST3/juce_VST3PluginFormat.cpp\"")

# The wrapper: the mended header beside it, the state checks, choices as lists.
miravel_corriger(vst3 juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp VST3/juce_VST3_Wrapper.cpp
"#include <juce_audio_processors/format_types/juce_VST3Common.h>"
"#include \"juce_VST3Common.h\""
"            if (isBypassParameter)
                info.flags |= Vst::ParameterInfo::kIsBypass;"
"            if (isBypassParameter)
                info.flags |= Vst::ParameterInfo::kIsBypass;

            // A choice is a list: hosts show a menu and never interpolate its automation.
            if (dynamic_cast<AudioParameterChoice*> (&param) != nullptr)
                info.flags |= Vst::ParameterInfo::kIsList;"
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);"
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // A trailer larger than the data: the state is damaged, leave everything as it is.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);"
"        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);"
"        // Hosts (Ardour 7.3) hold their own lock while they call this, and wait
        // for it again in restartComponent: the host hears of the new values
        // once this call has returned.
        componentRestarter.restartLater (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);"
"        if (inSetupProcessing)
            flags &= Vst::kLatencyChanged;

        componentRestarter.restart (flags);"
"        if (inSetupProcessing)
            flags &= Vst::kLatencyChanged;

        // Also reached from inside host calls (setActive, setupProcessing, a
        // state restore): never call back into the host before they return.
        componentRestarter.restartLater (flags);"
"                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
                setBypassed (static_cast<bool> (privateData.getProperty (\"Bypass\", var (false))));"
"                // Only the two trailers the wrapper writes are read; anything else is ignored.
                for (const auto contourne : { false, true })
                {
                    MemoryOutputStream attendu;
                    ValueTree modele (kJucePrivateDataIdentifier);
                    modele.setProperty (\"Bypass\", var (contourne), nullptr);
                    modele.writeToStream (attendu);

                    if (attendu.getDataSize() == static_cast<size_t> (sizeInBytes)
                        && std::memcmp (attendu.getData(), data, attendu.getDataSize()) == 0)
                        setBypassed (contourne);
                }")

# The LV2 wrapper: the length of the saved text checked, the block length read
# as Debian's Audacity hands it over, and audio ports a host leaves unconnected
# (JUCE's own LV2 host does so for channels missing from the buffer it is
# given) skipped instead of read or written through a null pointer.
miravel_corriger(lv2 juce_audio_plugin_client/LV2/juce_LV2_Client.cpp LV2/juce_LV2_Client.cpp
"        String text (static_cast<const char*> (data), (size_t) size);
        MemoryBlock block;
        block.fromBase64Encoding (text);"
"        String text (static_cast<const char*> (data), (size_t) size);
        MemoryBlock block;

        // The decimal length before the '.' sizes the buffer: refuse one the text cannot fill.
        const auto point = text.indexOfChar ('.');
        const auto longueur = text.substring (0, point);

        if (point <= 0 || point > 9 || ! longueur.containsOnly (\"0123456789\")
            || longueur.getLargeIntValue() > (int64) (text.length() - point - 1) * 6 / 8)
            return LV2_STATE_ERR_UNKNOWN;

        block.fromBase64Encoding (text);"
"            const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));"
"            auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));

            // Audacity 3.2 types the length atom:Int but hands over an 8-byte integer: read what it holds.
            if (const auto* option = findMatchingOption (options, blockLengthUrid);
                ! blockSize.hasValue() && option != nullptr && option->value != nullptr
                && option->type == parser.map (LV2_ATOM__Int) && option->size == sizeof (int64_t))
            {
                int64_t longueur = 0;
                std::memcpy (&longueur, option->value, sizeof (longueur));

                if (longueur > 0 && longueur <= std::numeric_limits<int32_t>::max())
                    blockSize = longueur;
            }"
"        for (auto i = 0, end = processor->getTotalNumInputChannels(); i < end; ++i)
            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());"
"        // An input the host left unconnected is heard as silence, not read through a null pointer.
        for (auto i = 0, end = processor->getTotalNumInputChannels(); i < end; ++i)
        {
            if (const auto* entree = ports.getBufferForAudioInput (i))
                audio.copyFrom (i, 0, entree, audio.getNumSamples());
            else
                audio.clear (i, 0, audio.getNumSamples());
        }"
"                    const auto ptr = ports.getBufferForAudioOutput (i);
                    std::fill (ptr, ptr + numSteps, 0.0f);"
"                    // An output the host left unconnected is skipped.
                    if (const auto ptr = ports.getBufferForAudioOutput (i))
                        std::fill (ptr, ptr + numSteps, 0.0f);")

get_property(miravel_echecs GLOBAL PROPERTY MIRAVEL_CORRECTIFS_ECHECS)
if(miravel_echecs)
    if(NOT MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE)
        message(FATAL_ERROR "JUCE mends (cmake/CorrectifsJuce.cmake): JUCE's sources differ from the "
            "7.0.5 these mends were written for:${miravel_echecs}\n"
            "Bring the mends up to date with these sources, or configure with "
            "-DMIRAVEL_ACCEPTER_JUCE_NON_CORRIGE=ON to build JUCE's wrappers unmended "
            "(the state checks, the allocation-free audio path and the list flag are then missing, "
            "and their tests are skipped).")
    endif()
    message(WARNING "JUCE mends NOT APPLIED (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE=ON):${miravel_echecs}\n"
        "The wrappers are built from JUCE's own sources: hostile saved states are read unchecked, "
        "the VST3 audio path allocates, choices are not lists. The tests of these mends are SKIPPED.")
    set(MIRAVEL_JUCE_CORRIGE 0)
    return()
endif()
set(MIRAVEL_JUCE_CORRIGE 1)

get_property(miravel_cles GLOBAL PROPERTY MIRAVEL_CORRECTIFS_CLES)
foreach(cle IN LISTS miravel_cles)
    get_property(texte GLOBAL PROPERTY MIRAVEL_CORRIGE_TEXTE_${cle})
    get_property(copie GLOBAL PROPERTY MIRAVEL_CORRIGE_COPIE_${cle})
    miravel_ecrire_si_change("${copie}" "${texte}")
endforeach()

if(NOT TARGET juce_audio_plugin_client_VST3)
    return()
endif()

# Each mended unit replaces JUCE's own among the module's sources; its relative
# includes still resolve against the original folder.
function(miravel_remplacer_unite cible motif unite dossier_original)
    get_target_property(sources ${cible} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "${motif}")
    list(APPEND sources "${unite}")
    set_property(TARGET ${cible} PROPERTY INTERFACE_SOURCES "${sources}")
    set_source_files_properties("${unite}" PROPERTIES INCLUDE_DIRECTORIES "${dossier_original}")
endfunction()

miravel_ecrire_si_change("${miravel_vst3}/juce_audio_plugin_client_VST3.cpp" "#include \"juce_VST3_Wrapper.cpp\"\n")
miravel_ecrire_si_change("${MIRAVEL_JUCE_CORRIGE_DOSSIER}/LV2/juce_audio_plugin_client_LV2.cpp" "#include \"juce_LV2_Client.cpp\"\n")
miravel_remplacer_unite(juce_audio_plugin_client_VST3 "/juce_audio_plugin_client_VST3\\.cpp$"
    "${miravel_vst3}/juce_audio_plugin_client_VST3.cpp" "${MIRAVEL_MODULES_JUCE}/juce_audio_plugin_client/VST3")
miravel_remplacer_unite(juce_audio_plugin_client_LV2 "/juce_audio_plugin_client_LV2\\.cpp$"
    "${MIRAVEL_JUCE_CORRIGE_DOSSIER}/LV2/juce_audio_plugin_client_LV2.cpp" "${MIRAVEL_MODULES_JUCE}/juce_audio_plugin_client/LV2")
# The hosting unit: its own folder for its includes, format_types for those of
# the copied juce_VST3PluginFormat.cpp.
miravel_remplacer_unite(juce_audio_processors "/juce_audio_processors\\.cpp$"
    "${MIRAVEL_JUCE_CORRIGE_DOSSIER}/processeurs/juce_audio_processors.cpp"
    "${MIRAVEL_MODULES_JUCE}/juce_audio_processors;${MIRAVEL_MODULES_JUCE}/juce_audio_processors/format_types")
