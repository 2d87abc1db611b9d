# tabelix_folder_library(<name> DEPENDS <libraries...> [PROGRAMS <files...>])
#
# The library of one program folder: every .cpp and .h file of the folder belongs to it (a
# file added there is built at the next build, with no list to extend), but for the sources
# of the folder's own programs (PROGRAMS: those with a main()); the folder is on the include
# path of whoever links it, and it links the folders below it (DEPENDS) publicly. What a
# folder needs beyond that (private libraries, definitions) it adds to the target.
function(tabelix_folder_library name)
    cmake_parse_arguments(FOLDER "" "" "DEPENDS;PROGRAMS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(program ${FOLDER_PROGRAMS})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${program})
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${FOLDER_DEPENDS})
    else()
        # A folder without sources yet still names its dependencies for those who link it.
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${FOLDER_DEPENDS})
    endif()
endfunction()

# tabelix_refuse_links(<target> <libraries...>)
#
# Stops the configuration when the target links one of the libraries, directly or through
# anything it links: a folder of the core draws nothing, so it must not bring the widgets to
# whoever links it.
function(tabelix_refuse_links target)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue item)
        if(item IN_LIST seen OR NOT TARGET ${item})
            continue()
        endif()
        list(APPEND seen ${item})
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(libraries ${item} ${property})
            foreach(library IN LISTS libraries)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
                if(library IN_LIST ARGN)
                    message(FATAL_ERROR "${target} links ${library} (through ${item})")
                endif()
                if(TARGET ${library})
                    list(APPEND queue ${library})
                endif()
            endforeach()
        endforeach()
    endwhile()
endfunction()
