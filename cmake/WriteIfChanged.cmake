include_guard(GLOBAL)

# Rewrites a generated file only when its text changes, so builds stay incremental.
function(mrv_write_if_changed path text)
    file(WRITE "${path}.tmp" "${text}")
    configure_file("${path}.tmp" "${path}" COPYONLY)
    file(REMOVE "${path}.tmp")
endfunction()
