// The two fixed profiles. A profile only signs changes; content is common to both.

export const PROFILE_DEFS = Object.freeze([
  Object.freeze({ id: 'tavrin', name: 'Tavrin', initial: 'T' }),
  Object.freeze({ id: 'quenda', name: 'Quenda', initial: 'Q' }),
]);

export function profileDef(id) {
  return PROFILE_DEFS.find((p) => p.id === id) || PROFILE_DEFS[0];
}

export function isProfileId(id) {
  return PROFILE_DEFS.some((p) => p.id === id);
}

export function profileName(id) {
  return profileDef(id).name;
}

// The device's own choice wins over the record's last active profile.
export function resolveActiveProfile(deviceChoice, recordProfile) {
  if (isProfileId(deviceChoice)) return deviceChoice;
  return recordProfile && recordProfile.active === 'quenda' ? 'quenda' : 'tavrin';
}
