# Where `cmake --install` puts a format's bundle: the folder the user named (explicit, a cache
# variable such as RATEBOUND_VST3_DIR), else with RATEBOUND_INSTALL_USER user_subdir of the folder
# that the environment variable home_variable names (the folder of whoever configures the build:
# install() needs an absolute path there), else system_dir (relative: below the install prefix).
option(RATEBOUND_INSTALL_USER "Install the bundles into the current user's plug-in folders" OFF)

function(ratebound_install_folder out explicit system_dir home_variable user_subdir)
  if(explicit)
    set(dir "${explicit}")
  elseif(RATEBOUND_INSTALL_USER)
    if(NOT DEFINED ENV{${home_variable}})
      message(FATAL_ERROR "RATEBOUND_INSTALL_USER needs ${home_variable} to be set")
    endif()
    set(dir "$ENV{${home_variable}}/${user_subdir}")
  else()
    set(dir "${system_dir}")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()
