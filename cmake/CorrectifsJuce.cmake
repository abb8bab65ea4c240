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
# And on the audio thread the VST3 wrapper copies a channel mapping (with its
# std::vector) for every block it processes: an allocation per block.
# The wrappers are compiled into the bundles from copies of Debian's sources
# mended here at configure time. A JUCE whose sources differ is used as it is,
# with a warning.

# Writes a mended copy of a JUCE header into the build folder; false when its text differs.
function(miravel_corriger_entete original copie avant apres resultat)
    file(READ "${original}" texte)
    string(FIND "${texte}" "${avant}" trouve)
    if(trouve EQUAL -1)
        set(${resultat} FALSE PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "${avant}" "${apres}" texte "${texte}")
    file(WRITE "${copie}" "${texte}")
    set(${resultat} TRUE PARENT_SCOPE)
endfunction()

function(miravel_corriger_wrapper format sous_chemin)
    set(cible juce_audio_plugin_client_${format})
    get_target_property(sources ${cible} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
    if(NOT sources)
        message(WARNING "JUCE's ${format} wrapper not found: used without the state checks")
        return()
    endif()
    get_filename_component(module "${sources}" DIRECTORY)
    set(original "${module}/${sous_chemin}")
    file(READ "${original}" texte)
    set(corrige "${texte}")

    set(i 2)
    while(i LESS ARGC)
        math(EXPR j "${i} + 1")
        set(avant "${ARGV${i}}")
        set(apres "${ARGV${j}}")
        string(FIND "${corrige}" "${avant}" trouve)
        if(trouve EQUAL -1)
            message(WARNING "JUCE's ${format} wrapper differs from 7.0.5: used without the state checks")
            return()
        endif()
        string(REPLACE "${avant}" "${apres}" corrige "${corrige}")
        math(EXPR i "${i} + 2")
    endwhile()

    get_filename_component(nom "${sous_chemin}" NAME)
    get_filename_component(dossier "${original}" DIRECTORY)
    set(copie "${CMAKE_BINARY_DIR}/juce_corrige/${format}/${nom}")
    file(WRITE "${copie}" "${corrige}")
    # Its relative includes still resolve against the original folder.
    set(unite "${CMAKE_BINARY_DIR}/juce_corrige/${format}/juce_audio_plugin_client_${format}.cpp")
    file(WRITE "${unite}" "#include \"${nom}\"\n")
    set_property(TARGET ${cible} PROPERTY INTERFACE_SOURCES "${unite}")
    target_include_directories(${cible} INTERFACE "${dossier}")
endfunction()

get_target_property(miravel_sources_vst3 juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER miravel_sources_vst3 INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
get_filename_component(miravel_modules "${miravel_sources_vst3}" DIRECTORY)
get_filename_component(miravel_modules "${miravel_modules}" DIRECTORY)
miravel_corriger_entete("${miravel_modules}/juce_audio_processors/format_types/juce_VST3Common.h"
    "${CMAKE_BINARY_DIR}/juce_corrige/VST3/juce_VST3Common_corrige.h"
    "            const auto mapping = map[busIndex];"
    "            const auto& mapping = map[busIndex];   // a copy would allocate on the audio thread"
    miravel_entete_corrige)
if(miravel_entete_corrige)
    set(miravel_inclusion_vst3common "#include \"juce_VST3Common_corrige.h\"")
else()
    message(WARNING "JUCE's VST3Common.h differs from 7.0.5: the wrapper still allocates per block")
    set(miravel_inclusion_vst3common "#include <juce_audio_processors/format_types/juce_VST3Common.h>")
endif()

miravel_corriger_wrapper(VST3 VST3/juce_VST3_Wrapper.cpp
"#include <juce_audio_processors/format_types/juce_VST3Common.h>"
"${miravel_inclusion_vst3common}"
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);"
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // A trailer larger than the data: the state is damaged, leave everything as it is.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);"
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

miravel_corriger_wrapper(LV2 LV2/juce_LV2_Client.cpp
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

        block.fromBase64Encoding (text);")
