# Run by CPack on the staged files before it packs them: removes the
# compiler's .comment section from the programs. Each package's files are
# staged in a folder of their own under the temporary install folder.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/usr/(bin|libexec/tovaskel-apply)/[^/]+$")
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy could not remove .comment from ${program}")
  endif()
endforeach()
