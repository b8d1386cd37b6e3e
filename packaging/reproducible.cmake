# Run by CPack on the staged files before it packs them: every folder and
# every file gets the mode a package gives it, whatever the builder's umask
# was (0755 for folders and programs, 0644 for the rest), so that the same
# sources give the same package.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  set(executable FALSE)
  if(IS_DIRECTORY "${path}")
    set(executable TRUE)
  else()
    execute_process(COMMAND test -x "${path}" RESULT_VARIABLE not_executable)
    if(NOT not_executable)
      set(executable TRUE)
    endif()
  endif()
  if(executable)
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
