# The JUCE mends against copies of JUCE's sources (cmake -P):
#   cmake -DMODULES=<JUCE modules> -DSOURCE=<project> -DTRAVAIL=<scratch folder> -P correctifs_refuses.cmake
# - the sources as they are: the configure passes, the copies are mended, the
#   originals are configure dependencies and a second configure rewrites nothing;
# - the VST3 wrapper altered: the configure stops, naming the file and the text;
# - the same with MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE: it passes, saying loudly
#   that nothing is mended.
cmake_minimum_required(VERSION 3.22)

foreach(v MODULES SOURCE TRAVAIL)
    if(NOT DEFINED ${v})
        message(FATAL_ERROR "${v} is not set")
    endif()
endforeach()

set(fichiers
    juce_audio_processors/format_types/juce_VST3Common.h
    juce_audio_processors/format_types/juce_VST3PluginFormat.cpp
    juce_audio_processors/juce_audio_processors.cpp
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)

file(REMOVE_RECURSE "${TRAVAIL}")
foreach(f IN LISTS fichiers)
    get_filename_component(d "${TRAVAIL}/modules/${f}" DIRECTORY)
    file(COPY "${MODULES}/${f}" DESTINATION "${d}")
endforeach()
file(WRITE "${TRAVAIL}/projet/CMakeLists.txt"
"cmake_minimum_required(VERSION 3.22)
project(EssaiCorrectifs NONE)
include(\"${SOURCE}/cmake/CorrectifsJuce.cmake\")
")

function(configurer dossier resultat sortie)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${TRAVAIL}/projet" -B "${TRAVAIL}/${dossier}" -G Ninja
                "-DMIRAVEL_MODULES_JUCE=${TRAVAIL}/modules" ${ARGN}
        RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
    set(${resultat} "${r}" PARENT_SCOPE)
    set(${sortie} "${o}${e}" PARENT_SCOPE)
endfunction()


# The sources as they are.
configurer(intact r sortie)
if(NOT r EQUAL 0)
    message(FATAL_ERROR "the unaltered sources do not configure:\n${sortie}")
endif()
set(copie "${TRAVAIL}/intact/juce_corrige/VST3/juce_VST3_Wrapper.cpp")
file(READ "${copie}" texte)
string(FIND "${texte}" "Vst::ParameterInfo::kIsList" liste)
string(FIND "${texte}" "A trailer larger than the data" remorque)
if(liste EQUAL -1 OR remorque EQUAL -1)
    message(FATAL_ERROR "the mended wrapper lacks a mend")
endif()
file(READ "${TRAVAIL}/intact/build.ninja" ninja)
string(FIND "${ninja}" "${TRAVAIL}/modules/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" dependance)
if(dependance EQUAL -1)
    message(FATAL_ERROR "the original wrapper is not a configure dependency")
endif()
file(TIMESTAMP "${copie}" avant "%s")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
configurer(intact r sortie)
file(TIMESTAMP "${copie}" apres "%s")
if(NOT avant STREQUAL apres)
    message(FATAL_ERROR "a second configure rewrote an unchanged copy")
endif()

# The wrapper as a new JUCE might have it.
set(wrapper "${TRAVAIL}/modules/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
file(READ "${wrapper}" texte)
set(ancien "size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);")
string(FIND "${texte}" "${ancien}" trouve)
if(trouve EQUAL -1)
    message(FATAL_ERROR "this JUCE's wrapper lacks the text the test alters")
endif()
string(REPLACE "${ancien}" "size -= jucePrivDataIdentifierSize + privateDataSize + sizeof (uint64);" texte "${texte}")
file(WRITE "${wrapper}" "${texte}")

configurer(altere r sortie)
if(r EQUAL 0)
    message(FATAL_ERROR "the configure passed on an altered wrapper:\n${sortie}")
endif()
foreach(attendu "juce_VST3_Wrapper.cpp does not contain the text" "${ancien}" "MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE")
    string(FIND "${sortie}" "${attendu}" trouve)
    if(trouve EQUAL -1)
        message(FATAL_ERROR "the configure stopped without saying \"${attendu}\":\n${sortie}")
    endif()
endforeach()
message(STATUS "Stopped as it should:\n${sortie}")

configurer(accepte r sortie -DMIRAVEL_ACCEPTER_JUCE_NON_CORRIGE=ON)
string(FIND "${sortie}" "JUCE mends NOT APPLIED" averti)
if(NOT r EQUAL 0 OR averti EQUAL -1 OR EXISTS "${TRAVAIL}/accepte/juce_corrige")
    message(FATAL_ERROR "the opt-out did not build JUCE as it is, loudly:\n${sortie}")
endif()
message(STATUS "correctifs: all checks passed")
