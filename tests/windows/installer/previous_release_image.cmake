# Run by CPack before it packs the previous release's installer: that release carried the
# sample image among its files, which this build's install tree no longer holds, and the
# 4-record stand-in helper (previous_release_helper.hex) where this build has our helper firmware.
file(COPY "${CPACK_QM520_PREVIOUS_IMAGE}" DESTINATION "${CPACK_TEMPORARY_DIRECTORY}")
file(COPY_FILE "${CPACK_QM520_PREVIOUS_HELPER}" "${CPACK_TEMPORARY_DIRECTORY}/Vend_Ax.hex")
