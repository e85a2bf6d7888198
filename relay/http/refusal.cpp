// The relay's error texts: the page shows them to the couple as they are.
#include "http/refusal.hpp"

namespace velune::relay {

ErrorAnswer answerFor(Refusal reason) {
  switch (reason) {
    case Refusal::AuthMissing:
      return {401, "Authentification de l'appareil requise."};
    case Refusal::TokenUnknown:
      return {401, "Appareil inconnu du relais."};
    case Refusal::DeviceRevoked:
      return {401, "Cet appareil a été révoqué."};
    case Refusal::SecretMissing:
      return {401, "Secret d'activation manquant."};
    case Refusal::SecretUnknown:
      return {401, "Secret d'activation invalide."};
    case Refusal::PushMismatch:
      return {403, "Cet envoi ne correspond pas à l'appareil authentifié."};
    case Refusal::InviteOtherProfile:
      return {403, "Tu peux seulement ajouter un appareil à ton propre profil."};
    case Refusal::RevokeNotOwner:
      return {403, "Seul Tavrin propriétaire peut révoquer un appareil."};
    case Refusal::LabelOtherProfile:
      return {403, "Tu peux seulement renommer un appareil de ton propre profil."};
    case Refusal::UnknownPath:
      return {404, "Adresse inconnue sur ce relais."};
    case Refusal::InvitationUnknown:
      return {404, "Invitation inconnue, déjà utilisée ou expirée. Vérifie le code ou crée un nouveau code."};
    case Refusal::DeviceUnknown:
      return {404, "Appareil inconnu dans ce Velune."};
    case Refusal::MediaAbsent:
      return {404, "Photo absente du relais."};
    case Refusal::MethodNotAllowed:
      return {405, "Méthode non prise en charge à cette adresse."};
    case Refusal::SecretUsed:
      return {409, "Ce secret d'activation a déjà servi pour un autre Velune."};
    case Refusal::SpaceExists:
      return {409, "Ce Velune est déjà initialisé sur ce relais."};
    case Refusal::DeviceExists:
      return {409, "Cet appareil est déjà enregistré sur ce relais."};
    case Refusal::TokenExists:
      return {409, "Ce jeton d'appareil est déjà enregistré."};
    case Refusal::CodeExists:
      return {409, "Ce code d'invitation existe déjà."};
    case Refusal::RevokeSelf:
      return {409, "Impossible de révoquer l'appareil actuellement utilisé."};
    case Refusal::LastOwner:
      return {409, "Impossible de révoquer le dernier appareil propriétaire de ce Velune."};
    case Refusal::KeyEpochOld:
      return {
          409,
          "Une nouvelle clé du Velune a été créée : cet appareil doit la recevoir avant d'envoyer ses changements."};
    case Refusal::KeyEpochUnknown:
      return {409, "Clé du Velune inconnue de ce relais."};
    case Refusal::KeyEpochStale:
      return {409, "La clé du Velune vient de changer sur un autre appareil. Réessaie dans un instant."};
    case Refusal::InvitationUsed:
      return {410, "Cette invitation a déjà été utilisée."};
    case Refusal::InvitationExpired:
      return {410, "Cette invitation a expiré. Crée un nouveau code."};
    case Refusal::InvitationCancelled:
      return {410, "Cette invitation a été annulée."};
    case Refusal::BodyNotJson:
      return {400, "Requête illisible : JSON attendu."};
    case Refusal::BodyNotObject:
      return {400, "Requête illisible : objet JSON attendu."};
    case Refusal::BodyTooComplex:
      return {400, "Requête refusée : JSON trop imbriqué ou trop chargé."};
    case Refusal::CursorInvalid:
      return {400, "Curseur de synchronisation invalide."};
    case Refusal::MediaIdInvalid:
      return {400, "Identifiant de photo invalide."};
    case Refusal::VariantInvalid:
      return {400, "Variante de photo inconnue."};
    case Refusal::MediaEmpty:
      return {400, "Photo chiffrée vide."};
    case Refusal::InvitationAlreadyExpired:
      return {400, "Cette invitation serait déjà expirée : vérifie l'heure de cet appareil."};
    case Refusal::TooLarge:
      return {413, "Requête trop volumineuse."};
    case Refusal::QuotaDevices:
      return {429, "Ce Velune compte déjà le nombre maximal d'appareils sur ce relais. Révoque un ancien appareil."};
    case Refusal::QuotaInvitations:
      return {429, "Trop d'invitations en attente pour ce Velune. Réessaie dans quelques minutes."};
    case Refusal::QuotaSnapshots:
      return {413, "Ce Velune n'a plus de place pour ses données sur ce relais."};
    case Refusal::QuotaMedia:
      return {
          413,
          "Ce Velune n'a plus de place pour ses photos sur ce relais. Supprime des photos ou demande plus de place."};
    case Refusal::TransferCoding:
      return {400, "Requête illisible : seul l'envoi par morceaux simple est pris en charge."};
    case Refusal::StorageFailed:
      return {500, "Le relais n'a pas pu enregistrer ni lire ses données. Réessaie plus tard."};
    case Refusal::Internal:
      return {500, "Erreur interne du relais. Réessaie plus tard."};
  }
  return {500, "Erreur interne du relais. Réessaie plus tard."};
}

}  // namespace velune::relay
